/*
 * Checks the event readers, the walker and the id parsing against small hand-built inputs.
 * `timeout` builds a whole event through `shared`, and a test that needs a broken shape calls
 * `shared` directly. The expected values pin which side of a limit a value falls on, which inputs
 * are skipped and in what order results come.
 */
#include "base/records/state_events.h"

#include <gtest/gtest.h>

namespace brelk::records {
namespace {

using nlohmann::json;

using Events = std::vector<std::shared_ptr<const json>>;

std::shared_ptr<const json> shared(json event) {
  return std::make_shared<const json>(std::move(event));
}

// `until` is taken as json so that a test can pass a fraction, a string or a negative number in
// place of a valid time.
std::shared_ptr<const json> timeout(const std::string& state_key, json until) {
  return shared({{"type", "org.zorv.brelk.timeout"},
                 {"state_key", state_key},
                 {"sender", "@mod:x"},
                 {"content", {{"until", until}, {"by", "@mod:x"}, {"reason", nullptr}}}});
}

TEST(Timeouts, EqualToNowCountsAsExpired) {
  Events events{timeout("u:@a:x", 1000), timeout("u:@b:x", 1001), timeout("u:@c:x", 999)};
  EXPECT_EQ(collect_timeouts(events, 1000), (std::map<std::string, std::uint64_t>{{"@b:x", 1001}}));
  EXPECT_EQ(collect_expired_timeouts(events, 1000), (std::vector<std::string>{"@a:x", "@c:x"}));
}

TEST(Timeouts, LaterEventOfAUserReplacesAnEarlierOne) {
  Events events{timeout("u:@a:x", 5000), timeout("u:@a:x", 7000)};
  EXPECT_EQ(collect_timeouts(events, 1000).at("@a:x"), 7000u);
}

TEST(Timeouts, BareSigilGivesTheEmptyUserId) {
  Events events{timeout("u:", 5000)};
  EXPECT_EQ(collect_timeouts(events, 1000), (std::map<std::string, std::uint64_t>{{"", 5000}}));
}

// The two clocks make a wrongly accepted event show up: a time of 5000 is running at 0 and expired
// at 100000. The events fail on the type or sign of `until`, on the prefix or type of the state
// key, on a missing or misshapen content, or on not being an object.
TEST(Timeouts, MalformedEventsAreSkippedByBothReaders) {
  Events events{timeout("u:@f:x", 1.5),
                timeout("u:@s:x", "5000"),
                timeout("u:@n:x", -5),
                timeout("@plain:x", 5000),
                timeout("u", 5000),
                shared({{"state_key", 7}, {"content", {{"until", 5000}}}}),
                shared({{"state_key", "u:@nc:x"}}),
                shared({{"state_key", "u:@cc:x"}, {"content", "x"}}),
                shared(json::array()),
                shared({{"state_key", "u:@m:x"}, {"content", json::object()}})};
  EXPECT_TRUE(collect_timeouts(events, 0).empty());
  EXPECT_TRUE(collect_expired_timeouts(events, 100000).empty());
}

// "edge" equals the limit and so stays, like "new" above it; the entries after them fail on the
// type, sign or absence of a field.
TEST(ExpiredEntries, AreThoseWithAnIntegerTimeBelowTheLimit) {
  std::vector<json> entries{json{{"id", "old"}, {"ts", 5}},
                            json{{"id", "edge"}, {"ts", 10}},
                            json{{"id", "new"}, {"ts", 20}},
                            json{{"id", "frac"}, {"ts", 1.5}},
                            json{{"id", "neg"}, {"ts", -1}},
                            json{{"id", 7}, {"ts", 1}},
                            json{{"ts", 1}},
                            json{{"id", "str"}, {"ts", "1"}}};
  EXPECT_EQ(collect_expired_entry_ids(entries, 10), (std::set<std::string>{"old"}));
}

// The first call skips s1 and returns s2, the second resumes at s3, skips it and returns s4, and
// the third has no entries left.
TEST(NextNotListed, WalksOnFromWhereItStopped) {
  NotListedWalker walker({"s1", "s2", "s3", "s4"});
  std::vector<std::string> listed{"s1", "s3"};
  EXPECT_EQ(walker.next_not_listed(listed), "s2");
  EXPECT_EQ(walker.next_not_listed(listed), "s4");
  EXPECT_EQ(walker.next_not_listed(listed), std::nullopt);
}

TEST(NextNotListed, EmptyListGivesTheFirstEntry) {
  NotListedWalker walker({"a", "b"});
  EXPECT_EQ(walker.next_not_listed({}), "a");
  NotListedWalker empty({});
  EXPECT_EQ(empty.next_not_listed({}), std::nullopt);
}

TEST(MediaRoomMembers, AddsOwnIdAndIdentities) {
  std::vector<std::string> ids{"@b:x", "@a:x", "@b:x"};
  EXPECT_EQ(media_room_members("@me:x", ids), (std::set<std::string>{"@me:x", "@a:x", "@b:x"}));
  EXPECT_EQ(media_room_members(std::nullopt, {}), std::set<std::string>{});
}

// "!b:x" stays ahead of "!a:x", so the result is not sorted. In the bad list the message shows
// which target stopped the loop: the second fails on its sigil, while the third, at 300 bytes,
// would have given the length message.
TEST(ForwardTargets, ParseInOrderAndStopAtTheFirstBadOne) {
  std::vector<std::string> good{"!b:x", "!a:x"};
  auto r = read_forward_targets(good);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].str(), "!b:x");

  std::vector<std::string> bad{"!a:x", "#alias:x", std::string(300, '!')};
  auto e = read_forward_targets(bad);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().message(), "leading sigil is incorrect or missing");
}

TEST(RoomId, ParserMessages) {
  EXPECT_EQ(RoomId::parse("").error().message(), "leading sigil is incorrect or missing");
  EXPECT_EQ(RoomId::parse("@u:x").error().message(), "leading sigil is incorrect or missing");
  // The limit counts the sigil: 1 + 255 bytes is one too many, while 1 + 254 below is exactly 255
  // and passes.
  EXPECT_EQ(RoomId::parse("!" + std::string(255, 'a')).error().message(), "ID exceeds 255 bytes");
  // The length is given because a plain C string would end at the NUL and leave "!a".
  EXPECT_EQ(RoomId::parse(std::string("!a\0b", 4)).error().message(), "invalid characters");
  EXPECT_TRUE(RoomId::parse("!opaque").has_value());
  EXPECT_TRUE(RoomId::parse("!" + std::string(254, 'a')).has_value());
}

TEST(OptStringJson, NullWhenAbsent) {
  EXPECT_TRUE(opt_string_json(std::nullopt).is_null());
  EXPECT_EQ(opt_string_json("spam"), "spam");
}

}  // namespace
}  // namespace brelk::records
