/*
 * Checks the parsing of one membership, the choice of one record per user and the counting across
 * rooms. Two helpers build the events, and the current time is passed in as a small number, so no
 * result depends on a real clock. The first two tests hand events straight to the functions, while
 * the table test goes through a fake store.
 */
#include "core/rooms/call_members.h"

#include <gtest/gtest.h>

#include "core/rooms/fake_state.h"

namespace brelk::rooms {
namespace {

using nlohmann::json;

// The state key comes from the function the parser checks against, so these events pass the key
// check and a rejection has another cause.
json member_event(const std::string& user, const std::string& device, json content) {
  return {{"type", std::string(kCallMemberType)},
          {"sender", user},
          {"state_key", call_member_state_key(user, device)},
          {"content", std::move(content)}};
}

// A null created_ts leaves the field out altogether, which is what makes the parser fall back to
// the server's time.
json member_content(const std::string& device, json created_ts, json block = json::object()) {
  json content = {{"application", "m.call"}, {"device_id", device}, {"org.zorv.brelk", std::move(block)}};
  if (!created_ts.is_null()) {
    content["created_ts"] = std::move(created_ts);
  }
  return content;
}

TEST(ParseCallMember, TimesFallBackAndExpiryCountsToTheMillisecond) {
  struct Case {
    const char* what;
    json event;
    std::uint64_t now;
    std::optional<std::uint64_t> created;  // none: not a current member
    std::uint64_t joined = 0;
  };
  json with_server_time = member_event("@a:x", "D", member_content("D", nullptr));
  with_server_time["origin_server_ts"] = 500;
  // Written at 1000 with a lifetime of 100, so it ends at 1100; the cases below ask at 1100 and
  // 1101.
  json expiring = member_content("D", 1000);
  expiring["expires"] = 100;
  // The negative time has no server time to fall back on and ends up as 0. The four-hour case
  // starts at 0 and ends at 14'400'000, one millisecond before it is asked about.
  const std::vector<Case> cases = {
      {"own created_ts", member_event("@a:x", "D", member_content("D", 1000)), 1000, 1000, 1000},
      {"joined from the block", member_event("@a:x", "D", member_content("D", 1000, {{"joined", 7}})), 0,
       1000, 7},
      {"server time when no created_ts", with_server_time, 0, 500, 500},
      {"a negative time counts as absent", member_event("@a:x", "D", member_content("D", -5)), 0, 0, 0},
      {"current at the last millisecond", member_event("@a:x", "D", expiring), 1100, 1000, 1000},
      {"expired one millisecond later", member_event("@a:x", "D", expiring), 1101, std::nullopt},
      {"four hours without expires", member_event("@a:x", "D", member_content("D", 0)), 14'400'001,
       std::nullopt},
      {"not a room call", member_event("@a:x", "D", {{"application", "m.other"}, {"device_id", "D"}}), 0,
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto member = parse_call_member(c.event, c.now);
    // The assert stops the test on a mismatch, so c.created holds a value wherever it is
    // dereferenced below.
    ASSERT_EQ(member.has_value(), c.created.has_value()) << c.what;
    if (member) {
      EXPECT_EQ(member->created_ts, *c.created) << c.what;
      EXPECT_EQ(member->extras.joined, c.joined) << c.what;
    }
  }
}

TEST(CollectCallMembers, OneRecordPerUserFromTheLatestDeviceOldestFirst) {
  const std::vector<json> events = {
      member_event("@a:x", "OLD", member_content("OLD", 10, {{"muted", true}})),
      member_event("@b:x", "B", member_content("B", 20)),
      member_event("@a:x", "NEW", member_content("NEW", 30)),
      member_event("@c:x", "C1", member_content("C1", 5)),
      member_event("@c:x", "C2", member_content("C2", 5)),  // same time: the earlier in store order wins
      member_event("@d:x", "D", json::object()),            // left
  };
  // Newest first the records are NEW 30, B 20, OLD 10, C1 5, C2 5. OLD and C2 drop out as repeats,
  // and the second sort gives C1, B, NEW.
  auto members = collect_call_members(testing::shared_events(events), 0);
  ASSERT_EQ(members.size(), 3U);
  EXPECT_EQ(members[0].device_id, "C1");
  EXPECT_EQ(members[1].user_id, "@b:x");
  EXPECT_EQ(members[2].device_id, "NEW");
  // The muted flag was on OLD only and must not reach the record kept from NEW.
  EXPECT_FALSE(members[2].extras.muted);
}

TEST(CallMembershipTable, AUserCountsOnlyInTheRoomWrittenLastAndFlagsKeepMemberOrder) {
  testing::FakeState state;
  auto put = [&](const std::string& room, const std::string& user, std::uint64_t ts, json block) {
    state.put_event(room, std::string(kCallMemberType), call_member_state_key(user, "D"),
                    member_event(user, "D", member_content("D", ts, std::move(block))));
  };
  put("!a:x", "@mover:x", 10, {{"muted", true}});
  put("!b:x", "@mover:x", 20, json::object());
  put("!a:x", "@tie:x", 15, json::object());
  put("!b:x", "@tie:x", 15, json::object());  // equal times: the greater room id wins
  put("!a:x", "@cam:x", 11, {{"camera", true}, {"live", true}, {"muted", true}});
  put("!a:x", "@me:x", 12, {{"muted", true}});
  put("!a:x", "@quiet:x", 13, json::object());

  // The third room has no events, so it gets no entry in the table and its lists come back empty.
  auto table = CallMembershipTable::read(state, {"!a:x", "!b:x", "!none:x"}, 0);
  auto a = table.members("!a:x", {"@me:x"});
  // The mover counts in the other room (20 against 10), the tie goes to "!b:x", and "@me:x" is
  // excluded by the caller. That leaves the writes at 11 and 13, in that order.
  EXPECT_EQ(a.users, (std::vector<std::string>{"@cam:x", "@quiet:x"}));
  EXPECT_EQ(a.muted, (std::vector<std::string>{"@cam:x"}));
  EXPECT_EQ(a.live, (std::vector<std::string>{"@cam:x"}));
  EXPECT_EQ(a.camera, (std::vector<std::string>{"@cam:x"}));
  auto b = table.members("!b:x", {});
  // Ordered by write time in this room, 15 before 20, not by the order of the puts.
  EXPECT_EQ(b.users, (std::vector<std::string>{"@tie:x", "@mover:x"}));
  // The mover was muted only in "!a:x"; flags come from the record of the room being asked about.
  EXPECT_TRUE(b.muted.empty());
  EXPECT_TRUE(table.members("!none:x", {}).users.empty());
}

}  // namespace
}  // namespace brelk::rooms
