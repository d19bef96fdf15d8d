/*
 * Runs whole builds against a fake account and a virtual clock and checks the JSON the page would
 * get. The fixtures put an account into the state, change rooms through the fake or the state
 * through its lock, then build again with the same options, so the caches carry over as they do
 * between real builds. Counters on the fake and on the caches show what was read or made again.
 * The largest group changes one input at a time and holds a build on warm caches against one on
 * empty caches. A build takes the state lock itself, so no test may hold it while building.
 */
#include "core/snapshot/build.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <cmath>
#include <limits>

#include "base/records/shape.h"
#include "base/records/text_writer.h"
#include "base/runtime/test_support.h"
#include "base/text/base64.h"
#include "core/rooms/call_members.h"
#include "core/snapshot/case_name.h"
#include "core/snapshot/fake_account.h"
#include "core/snapshot/page_snapshot.h"
#include "core/snapshot/user_stub.h"
#include "platform/picture/fit.h"
#include "platform/picture/test_pictures.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;
using testing::FakeAccount;
using testing::FakeRoom;

// Takes one key from each entry in list order. An entry without the key gives an empty string, so
// it shows as a mismatch instead of throwing; a null list gives no ids.
std::vector<std::string> ids_of(const json& list, const char* key = "id") {
  std::vector<std::string> ids;
  for (const json& entry : list) {
    ids.push_back(entry.value(key, ""));
  }
  return ids;
}

// Runs `meanwhile` once, as a build first lists the joined rooms: another build while the first reads.
class BuildsMeanwhile final : public FakeAccount {
 public:
  // Signs in as the same user as the fixture's own account, so records of either can be compared.
  explicit BuildsMeanwhile(std::function<void()> meanwhile)
      : FakeAccount("@me:x"), meanwhile_(std::move(meanwhile)) {}
  // The callback is taken out before it runs. The nested build lists rooms on this same account,
  // and with the callback still in place it would start another build, and so on without end.
  std::vector<std::string> joined_rooms() override {
    if (auto run = std::exchange(meanwhile_, nullptr)) {
      run();
    }
    return FakeAccount::joined_rooms();
  }

 private:
  // Empty once it has run; later listings go straight to the fake.
  std::function<void()> meanwhile_;
};

// The state, clock, account and options live as long as one test. Builds get a copy of the
// options, but the copy shares the caches by pointer, so a second build in a test runs on what the
// first one kept.
class SnapshotBuildTest : public ::testing::Test {
 protected:
  // Puts the account straight into the state with no login step and leaves the caches alone. A
  // busy lock is a fatal failure, but one that ends only this helper and not the test that called
  // it.
  void sign_in() {
    auto state = brelk_->try_lock();
    ASSERT_TRUE(state);
    (*state)->account = account_;
  }

  // Holds the state lock for as long as `change` runs, so `change` must not build. Assertions
  // inside it report as usual, and a fatal one leaves only the callback.
  template <class F>
  void with_state(F&& change) {
    auto state = brelk_->try_lock();
    ASSERT_TRUE(state);
    change(**state);
  }

  // Sets the clock and a fixed gate user on each call, so the setting is not consulted and fresh
  // options work as well as kept ones. A build that does not run to its end comes back as the
  // error "unfinished"; a refusal keeps its own error text.
  Result<json> build() {
    options_.clock = &clock_;
    options_.gate_user = "@brelk-gate:x";
    auto result = rt::testing::run_to_end(io_, build_snapshot(brelk_, options_));
    EXPECT_TRUE(result) << "the build did not finish";
    // The revision differs between any two builds, so it is left out to let texts be compared byte
    // for byte. A refused build leaves the previous text in place.
    if (result && *result) {
      // The text but for its revision.
      last_text_ = (*result)->parts().text_of([](const auto& member) { return member.key != "rev"; });
    }
    return result ? as_json(*result) : fail("unfinished");
  }

  // The record as the page reads it, held to its declaration.
  static Result<json> as_json(const Result<Snapshot>& built) {
    // A refusal is passed on with its error and is not held to the record's shape.
    if (!built) {
      return fail(built.error());
    }
    json record = snapshot_json(*built);
    // Makes each record a test builds a check of the page's declaration as well. It is not fatal,
    // so the test's own expectations still run and show what else differs.
    EXPECT_EQ(records::shape_problems<page::Snapshot>(record), std::vector<std::string>{});
    return record;
  }

  // An account that runs a whole other build into `meanwhile` as a build first lists its rooms.
  std::shared_ptr<BuildsMeanwhile> builds_meanwhile(std::optional<Result<json>>& meanwhile) {
    // Set here because the nested build uses options_ directly and does not pass through build().
    options_.clock = &clock_;
    options_.gate_user = "@brelk-gate:x";
    return std::make_shared<BuildsMeanwhile>([this, &meanwhile] {
      // The outer build is still inside a call made from io_, so the nested one needs a context of
      // its own to run to its end.
      boost::asio::io_context other;
      auto built = rt::testing::run_to_end(other, build_snapshot(brelk_, options_));
      // `meanwhile` stays empty if the nested build did not finish, which the tests check before
      // using it. It is captured by reference and has to outlive the outer build.
      if (built) {
        meanwhile = as_json(*built);
      }
    });
  }

  // For tests that expect success: a refusal is reported with its message and a null record
  // returned, so the cause stands in the output before any later mismatch.
  json built() {
    auto record = build();
    EXPECT_TRUE(record) << (record ? "" : record.error().message());
    return record ? *record : json();
  }

  boost::asio::io_context io_;
  // Moves only when a test advances it, so limits can be checked to the millisecond however long
  // the test itself takes.
  rt::VirtualClock clock_;
  state::Brelk brelk_ = state::make_brelk();
  // Not in the state until sign_in runs; rooms may be added before or after that, since the fake
  // is shared.
  std::shared_ptr<FakeAccount> account_ = std::make_shared<FakeAccount>("@me:x");
  // Its default members create one set of caches per test, so nothing kept leaks from one test
  // into another.
  BuildOptions options_;
  std::string last_text_;  // of the last record built, as the page receives it but for its revision
};

// This path takes the lock twice, once to look for the account and once to empty the message
// lists. The try-lock at the end shows that both holds were released.
TEST_F(SnapshotBuildTest, NobodySignedInIsRefusedAndTheLockIsFreeAgain) {
  auto record = build();
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().message(), "not logged in");
  EXPECT_TRUE(brelk_->try_lock());
}

// The page tells newer records from older ones by this number, so the counter has to survive a
// reset of the session: after two builds and a reset, the third still has to exceed the second.
TEST_F(SnapshotBuildTest, EveryRecordIsNewerThanTheLastOneAlsoAcrossSessions) {
  sign_in();
  const json first = built();
  const json second = built();
  EXPECT_GT(second["rev"].get<std::uint64_t>(), first["rev"].get<std::uint64_t>());
  with_state([](state::AppState& state) { state::reset_session_state(state); });
  EXPECT_GT(built()["rev"].get<std::uint64_t>(), second["rev"].get<std::uint64_t>());
}

// Pins the exact key list, so a key added or dropped shows here. JSON objects iterate in byte
// order, which is why the list is alphabetical. `cleared` is not among the keys, as nothing has
// been cleared.
TEST_F(SnapshotBuildTest, AnAccountWithoutRoomsCarriesEveryKey) {
  sign_in();
  const json record = built();
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys,
            (std::vector<std::string>{
                "archived", "call",          "channels",   "conn",  "dms",          "dnd",        "favs",
                "friends",  "groups",        "invites",    "me",    "messages",     "newDevices", "notify",
                "pins",     "presenceKnown", "recovery",   "rev",   "selfDeafened", "selfMuted",  "servers",
                "status",   "typing",        "unreadFrom", "users", "voice"}));
  // Without a cached profile the own user is a stub: the name is the part of the id between the
  // sign and the colon, and the presence is online.
  EXPECT_EQ(record["me"], "@me:x");
  EXPECT_EQ(record["users"]["@me:x"],
            (json{{"id", "@me:x"}, {"name", "me"}, {"hue", text_hue("@me:x")}, {"presence", "online"}}));
  EXPECT_EQ(
      record["conn"],
      (json{{"state", "online"}, {"retryInMs", 0}, {"attempt", 0}, {"detail", ""}, {"softLogout", false}}));
  // No voice room gives null, while a list with nothing in it is an empty array and a map an empty
  // object.
  EXPECT_TRUE(record["voice"].is_null());
  EXPECT_EQ(record["servers"], json::array());
  EXPECT_EQ(record["notify"], (json{{"rules", json::object()}, {"default", "all"}}));
  EXPECT_EQ(record["status"], "online");
  EXPECT_EQ(record["recovery"], "enabled");
  // Serialised with the keys in byte order.
  EXPECT_TRUE(
      records::dump(record).starts_with(R"({"archived":[],"call":null,"channels":{},"conn":{"attempt":0,)"));
}

// The cached profile is written as it stands: no hue or presence is filled in from the stub, so
// just the id and the name appear.
TEST_F(SnapshotBuildTest, AnOwnRecordInTheUserCacheIsKept) {
  sign_in();
  with_state([](state::AppState& state) { state.profiles["@me:x"] = {.id = "@me:x", .name = "Me!"}; });
  EXPECT_EQ(built()["users"]["@me:x"], (json{{"id", "@me:x"}, {"name", "Me!"}}));
}

// A world with deliberate oddities: tied creation times, a channel in two servers, malformed
// categories, a direct chat listed as a channel and two deletion markers of which one counts. The
// tests below read different parts of the same record.
class ServerWorldTest : public SnapshotBuildTest {
 protected:
  void SetUp() override {
    sign_in();
    FakeAccount& a = *account_;
    // Has no creation event, unlike the two servers below, and is expected ahead of them.
    a.add_room("!z:x", "m.space", "Zero");
    a.add_room("!b:x", "m.space", "beta server").members = {{"@me:x"}, {"@bob:x"}, {"@brelk-gate:x"}};
    a.add_room("!a:x", "m.space", "alpha").members = {{"@me:x"}, {"@ann:x"}};
    // Both servers are created at 200, so the creation time ties and the id has to decide between
    // them.
    a.put_event("!a:x", "m.room.create", "", {{"origin_server_ts", 200}, {"sender", "@owner:x"}});
    a.put_event("!b:x", "m.room.create", "", {{"origin_server_ts", 200}, {"sender", "@owner:x"}});
    a.add_room("!gen:x", std::nullopt, "General");
    a.add_room("!t2:x", std::nullopt, "alpha");
    a.add_room("!t3:x", "org.matrix.msc3417.call", "Beta");
    a.add_room("!v:x", "org.zorv.brelk.voice", "Lounge");
    a.add_room("!dm:x", std::nullopt, "Ann");
    a.add_room("!gone:x", std::nullopt, "Gone");
    a.add_room("!weak:x", std::nullopt, "Still here");
    a.add_room("!orphan:x", std::nullopt, "Orphan");
    // Three of these children must not become channels: one room that was not joined, one that is
    // itself a space and one direct chat. Among the rest a single room carries an order, "a".
    for (const char* child : {"!v:x", "!gen:x", "!t3:x", "!t2:x", "!missing:x", "!z:x", "!dm:x"}) {
      a.add_child("!a:x", child,
                  std::string(child) == "!t2:x" ? std::optional<std::string>("a") : std::nullopt);
    }
    // General is now a child of two servers and is expected in the channel lists of both.
    a.add_child("!b:x", "!gen:x");
    // A child link with empty content is a withdrawn one, so this room must not be looked for
    // among the channels.
    a.put_state("!a:x", "m.space.child", "!removed:x", json::object());
    // Two categories are given, but the second has a number for its id and is dropped. Of the
    // three assignments, one names a number and one an id that no category has, so a single room
    // ends up in "Cat one".
    a.put_state("!a:x", "org.zorv.brelk.categories", "",
                {{"list", {{{"id", "c1"}, {"name", "Cat one"}}, {{"id", 2}, {"name", "bad"}}}},
                 {"of", {{"!t2:x", "c1"}, {"!t3:x", 5}, {"!gen:x", "c9"}}}});
    a.direct = {"!dm:x"};
    // The owner has level 100 here and is named by the marker, so the deletion counts and the room
    // disappears from the lists.
    a.put_state("!gone:x", "m.room.power_levels", "", {{"users", {{"@owner:x", 100}}}});
    a.put_state("!gone:x", "org.zorv.brelk.deleted", "", {{"by", "@owner:x"}});
    // This marker was sent by a user without a level of their own, so 0, while writing state needs
    // 50. The deletion does not count and the room stays listed.
    a.put_state("!weak:x", "org.zorv.brelk.deleted", "", {{"by", "@nobody:x"}}, "@nobody:x");
    a.put_state("!weak:x", "m.room.power_levels", "",
                {{"users", {{"@owner:x", 100}}}, {"state_default", 50}});
  }
};

// The server without a creation time comes first, the two created at 200 follow by id, and the
// rooms belonging to no server are gathered at the end under the id "other".
TEST_F(ServerWorldTest, ServersComeByCreationTimeThenIdAndOtherRoomsLast) {
  const json record = built();
  EXPECT_EQ(ids_of(record["servers"]), (std::vector<std::string>{"!z:x", "!a:x", "!b:x", "other"}));
  // A copy rather than a reference, because the loop below erases keys from it before the exact
  // comparison.
  json beta = record["servers"][2];
  // The community keys are the server records' tests'; here the list's own keys.
  for (const char* key : {"creators", "levels", "mode", "myLevel", "roles", "thresholds"}) {
    EXPECT_TRUE(beta.contains(key)) << key;
    beta.erase(key);
  }
  // The gate user is left out of the count and of the ids: three members are in the room and two
  // are reported. The short name is built from the initials of the two words.
  EXPECT_EQ(beta, (json{{"id", "!b:x"},
                        {"name", "beta server"},
                        {"short", "BS"},
                        {"hue", text_hue("!b:x")},
                        {"members", 2},
                        {"online", 2},
                        {"memberIds", {"@me:x", "@bob:x"}},
                        {"categories", json::array()}}));
  // The category with a numeric id is gone, and the well-formed one beside it is kept.
  EXPECT_EQ(record["servers"][1]["categories"], (json::array({{{"id", "c1"}, {"name", "Cat one"}}})));
  // The gathering entry has a text for each of the two languages, a fixed hue and no member ids or
  // categories, since there is no room behind it.
  EXPECT_EQ(record["servers"][3], (json{{"id", "other"},
                                        {"name", {"Другие комнаты", "Other rooms"}},
                                        {"short", "#"},
                                        {"hue", 228},
                                        {"members", 0},
                                        {"online", 0}}));
  // Members bring their users into the record, but the gate user is kept out of the users as well
  // as out of the counts.
  EXPECT_TRUE(record["users"].contains("@bob:x"));
  EXPECT_FALSE(record["users"].contains("@brelk-gate:x"));
}

// Trace for the first server: "Beta" and "General" have no order and sort by lower-cased name,
// then comes the voice channel. The room with the order "a" would lead the text channels, but its
// category puts it behind the unassigned ones.
TEST_F(ServerWorldTest, ChannelsSortByCategoryKindOrderAndName) {
  const json record = built();
  // Unassigned first (text before voice; "~" for no order, then lower-cased names), then category c1.
  EXPECT_EQ(ids_of(record["channels"]["!a:x"]),
            (std::vector<std::string>{"!t3:x", "!gen:x", "voice:!v:x", "!t2:x"}));
  const json& assigned = record["channels"]["!a:x"][3];
  EXPECT_EQ(assigned["category"], "Cat one");
  EXPECT_EQ(assigned["categoryId"], "c1");
  // Its assignment names a category that does not exist, so it falls back to the default heading
  // for text channels, in both languages, and carries no category id.
  const json& general = record["channels"]["!a:x"][1];
  EXPECT_EQ(general["category"], json::array({"Текстовые каналы", "Text channels"}));
  EXPECT_FALSE(general.contains("categoryId"));
  // A server without channels still has its key with an empty list, so the page need not tell
  // "none" from "unknown".
  EXPECT_EQ(record["channels"]["!z:x"], json::array());
  EXPECT_EQ(ids_of(record["channels"]["!b:x"]), (std::vector<std::string>{"!gen:x"}));
  // The DM and the validly deleted room are hidden; a deletion marker from a weak sender is not.
  EXPECT_EQ(ids_of(record["channels"]["other"]), (std::vector<std::string>{"!weak:x", "!orphan:x"}));
  // A voice channel's id is the room id behind the prefix "voice:". The exact comparison fixes the
  // defaults of a room with no state of its own: limit 0, level 0, open to sending.
  const json& voice = record["channels"]["!a:x"][2];
  EXPECT_EQ(voice, (json{{"id", "voice:!v:x"},
                         {"kind", "voice"},
                         {"name", "Lounge"},
                         {"voice", json::array()},
                         {"voiceMuted", json::array()},
                         {"voiceLive", json::array()},
                         {"voiceCams", json::array()},
                         {"category", {"Голосовые каналы", "Voice channels"}},
                         {"status", ""},
                         {"limit", 0},
                         {"private", false},
                         {"minLevel", 0},
                         {"readOnly", false},
                         {"canSend", true}}));
}

// What builds work out of a room (its levels, its deletion, whether it is a direct chat) is kept with its
// reads, and worked out again once the room changes.
TEST_F(ServerWorldTest, WhatIsWorkedOutOfARoomFollowsItsChanges) {
  // Builds on the same caches each time it is called. The "other" list may be left out of the
  // record altogether, which is read here as no rooms.
  auto others = [&] {
    const json record = built();
    return record["channels"].contains("other") ? ids_of(record["channels"]["other"])
                                                : std::vector<std::string>();
  };
  ASSERT_EQ(others(), (std::vector<std::string>{"!weak:x", "!orphan:x"}));
  // The marker itself is unchanged; its sender now has level 50, which meets the 50 needed to
  // write state. The deletion therefore counts from this build on and the room is hidden.
  account_->put_state("!weak:x", "m.room.power_levels", "",
                      {{"users", {{"@owner:x", 100}, {"@nobody:x", 50}}}, {"state_default", 50}});
  EXPECT_EQ(others(), (std::vector<std::string>{"!orphan:x"})) << "the deleting sender's new level";
  // The fake's list of direct rooms is separate from the rooms, so the touch is needed to tell the
  // next build that something about this room was written.
  account_->direct.push_back("!orphan:x");
  account_->touch("!orphan:x");
  EXPECT_EQ(others(), std::vector<std::string>()) << "a room newly in m.direct";
}

// One state event put into a room and the one key of the channel entry expected to follow from it.
struct FlagCase {
  // Names the test case and is printed when the expectation fails, so labels must differ even
  // after being reduced to letters, digits and underscores.
  std::string label;
  std::string type;
  json content;
  std::string key;
  json expected;
};

// Takes the plain fixture, so the room under test is the sole one in the account.
class ChannelFlagTest : public SnapshotBuildTest, public ::testing::WithParamInterface<FlagCase> {};

// The room belongs to no server, so it is the first entry of "other". It is a voice room in each
// case, the ones about sending and reading included.
TEST_P(ChannelFlagTest, ReadsRoomStateLeniently) {
  sign_in();
  account_->add_room("!v:x", "org.zorv.brelk.voice", "Voice");
  account_->put_state("!v:x", GetParam().type, "", GetParam().content);
  const json channel = built()["channels"]["other"][0];
  EXPECT_EQ(channel[GetParam().key], GetParam().expected) << GetParam().label;
}

// The limit is held between 0 and 99: 250 gives 99 and -3 gives 0, while 12.5 and "12" count as no
// limit. A private channel's level is held between 1 and 100, is 50 when absent and may be written
// as text; a channel that is not private has 0. The default posting level of 50 makes a channel
// read-only, even for someone at 50. For sending, own 50 meets 50, own -1 fails 0, and the level
// for encrypted events, 0, is taken before the one for plain messages, 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelFlagTest,
    ::testing::Values(
        FlagCase{"limit 250", "org.zorv.brelk.voice_limit", {{"limit", 250}}, "limit", 99},
        FlagCase{"limit 99", "org.zorv.brelk.voice_limit", {{"limit", 99}}, "limit", 99},
        FlagCase{"limit -3", "org.zorv.brelk.voice_limit", {{"limit", -3}}, "limit", 0},
        FlagCase{"limit 12.5", "org.zorv.brelk.voice_limit", {{"limit", 12.5}}, "limit", 0},
        FlagCase{"limit string", "org.zorv.brelk.voice_limit", {{"limit", "12"}}, "limit", 0},
        FlagCase{"status number", "org.zorv.brelk.voice_status", {{"status", 7}}, "status", ""},
        FlagCase{"status text", "org.zorv.brelk.voice_status", {{"status", "AFK"}}, "status", "AFK"},
        FlagCase{"min level 0",
                 "org.zorv.brelk.channel_access",
                 {{"private", true}, {"min_level", 0}},
                 "minLevel",
                 1},
        FlagCase{"min level 500",
                 "org.zorv.brelk.channel_access",
                 {{"private", true}, {"min_level", 500}},
                 "minLevel",
                 100},
        FlagCase{"min level absent", "org.zorv.brelk.channel_access", {{"private", true}}, "minLevel", 50},
        FlagCase{"min level text",
                 "org.zorv.brelk.channel_access",
                 {{"private", true}, {"min_level", "70"}},
                 "minLevel",
                 70},
        FlagCase{"not private",
                 "org.zorv.brelk.channel_access",
                 {{"private", false}, {"min_level", 70}},
                 "minLevel",
                 0},
        FlagCase{"posting 50, own 50",
                 "m.room.power_levels",
                 {{"users", {{"@me:x", 50}}}, {"events_default", 50}},
                 "readOnly",
                 true},
        FlagCase{"posting 50, own 50 can send",
                 "m.room.power_levels",
                 {{"users", {{"@me:x", 50}}}, {"events", {{"m.room.message", 50}}}},
                 "canSend",
                 true},
        FlagCase{"posting 0, own -1", "m.room.power_levels", {{"users_default", -1}}, "canSend", false},
        FlagCase{"encrypted level first",
                 "m.room.power_levels",
                 {{"events", {{"m.room.encrypted", 0}, {"m.room.message", 100}}}},
                 "canSend",
                 true}),
    [](const auto& test) {
      // Test names may hold letters, digits and underscores, so "limit 12.5" becomes "limit_12_5"
      // and "limit -3" becomes "limit__3". The cast matters because isalnum is undefined for a
      // negative char.
      std::string name = test.param.label;
      std::ranges::replace_if(
          name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

// The text "true" and the number 1 do not count as set, and the key is written as false for them
// rather than left out.
TEST_F(SnapshotBuildTest, ForumNeedsTheValueTrue) {
  sign_in();
  for (auto [id, on] :
       std::initializer_list<std::pair<const char*, json>>{{"!a:x", true}, {"!b:x", "true"}, {"!c:x", 1}}) {
    account_->add_room(id, std::nullopt, id);
    account_->put_state(id, "org.zorv.brelk.forum", "", {{"on", on}});
  }
  const json other = built()["channels"]["other"];
  EXPECT_EQ(other[0]["forum"], true);
  EXPECT_EQ(other[1]["forum"], false);
  EXPECT_EQ(other[2]["forum"], false);
}

// Had the odd room's levels been read, the default of -1 would forbid sending. The entry keeps the
// defaults, so sending is allowed, and the second room is unaffected. The rest list is not sorted
// by name: "Odd" stands before "Fine".
TEST_F(SnapshotBuildTest, AnIdThatDoesNotParseSkipsOnlyThatRoomsState) {
  sign_in();
  account_->add_room("not-a-room-id", std::nullopt, "Odd");
  account_->put_state("not-a-room-id", "m.room.power_levels", "", {{"users_default", -1}});
  account_->add_room("!ok:x", std::nullopt, "Fine");
  auto record = build();
  ASSERT_TRUE(record);
  EXPECT_EQ(ids_of((*record)["channels"]["other"]), (std::vector<std::string>{"not-a-room-id", "!ok:x"}));
  EXPECT_EQ((*record)["channels"]["other"][0]["canSend"], true);  // defaults, not the unread state
}

TEST_F(SnapshotBuildTest, ABuildThatStartedEarlierCarriesTheOlderRevisionWhenItEndsLater) {
  // While the first build reads the store, a second one starts and ends: the page keeps the newer one
  // only if the first build's record counts as older.
  std::optional<Result<json>> later;
  // The nested build starts when the outer one lists its rooms, which is after the outer one has
  // counted its revision.
  auto account = builds_meanwhile(later);
  // Put in directly, because sign_in would use the fixture's own account.
  with_state([&](state::AppState& state) { state.account = account; });
  const json earlier = built();
  ASSERT_TRUE(later && *later);
  // The outer build counted n in its first hold and the nested one n + 1, although the nested one
  // finished first. A revision counted at the end would turn this around.
  EXPECT_LT(earlier["rev"].get<std::uint64_t>(), (**later)["rev"].get<std::uint64_t>());
}

// Builds keep what they read of a room until its revision moves on; nothing is kept past a sign-out.
TEST_F(SnapshotBuildTest, ARoomIsReadAgainOnlyOnceItChangesAndNothingIsKeptPastASignOut) {
  // Two rooms, so that a change to one can be told from reading both again.
  FakeRoom& space = account_->add_room("!s:x", "m.space", "S");
  space.members = {{"@me:x"}, {"@a:x", "Ann"}};
  account_->add_room("!t:x", std::nullopt, "T").members = {{"@me:x"}};
  sign_in();
  ASSERT_EQ(built()["servers"][0]["members"], 2);
  // How many member reads a full build takes is measured instead of assumed, so the test does not
  // depend on how the steps share their reads.
  const int all_rooms = account_->member_reads;
  ASSERT_GT(all_rooms, 0);
  built();
  EXPECT_EQ(account_->member_reads, all_rooms) << "read again though nothing changed";

  // Editing the fake's member list does not count as a write; the touch does that and makes the
  // next build look at the room again.
  space.members.push_back({"@b:x", "Bo"});
  account_->touch("!s:x");
  EXPECT_EQ(built()["servers"][0]["members"], 3);
  // More than nothing, as the changed room is read, but fewer than a full build, as the other room
  // is not.
  const int one_room = account_->member_reads - all_rooms;
  EXPECT_GT(one_room, 0);
  EXPECT_LT(one_room, all_rooms) << "the room that did not change was read again";

  // The refused build is what empties the caches, so it has to run between the two sign-ins.
  with_state([](state::AppState& state) { state.account.reset(); });
  ASSERT_FALSE(build());
  sign_in();
  built();
  // A full build, one changed room, then a full build again after the new sign-in. Were a full
  // build 2 reads and one room 1, the total would be 2 + 1 + 2 = 5, which is 2 * 2 + 1.
  EXPECT_EQ(account_->member_reads, 2 * all_rooms + one_room);
}

// A build asks the revision only of the rooms written since the last one began, when the account can tell
// which; one that cannot have its every room asked.
TEST_F(SnapshotBuildTest, OnlyRoomsWrittenSinceTheLastBuildAreAskedTheirRevision) {
  // The same steps run for both kinds of account, with a trace that says which of them failed.
  for (const bool tells : {true, false}) {
    SCOPED_TRACE(tells ? "the account tells its writes" : "the account cannot tell");
    // A new account object for each pass, with the same user and room ids, while the options and
    // their caches stay. Each pass starts with a full build of its own.
    account_ = std::make_shared<FakeAccount>("@me:x");
    account_->tells_writes = tells;
    account_->add_room("!s:x", "m.space", "S").members = {{"@me:x"}};
    account_->add_room("!t:x", std::nullopt, "T");
    account_->add_room("!u:x", std::nullopt, "U");
    account_->add_child("!s:x", "!t:x");
    sign_in();
    built();
    // Cleared because the first build after a sign-in has nothing to rely on; what the second one
    // asks is the point.
    account_->revisions_asked.clear();
    built();
    // With nothing written, an account that can tell is asked about no room, and one that cannot
    // is asked about each of the three rooms once.
    const std::map<std::string, int> none =
        tells ? std::map<std::string, int>{}
              : std::map<std::string, int>{{"!s:x", 1}, {"!t:x", 1}, {"!u:x", 1}};
    EXPECT_EQ(account_->revisions_asked, none);

    // After one write, the telling account is asked about that room alone. The other is asked the
    // same three questions as before, since it could not say which room was meant.
    account_->revisions_asked.clear();
    account_->fake_room("!t:x").facts.display_name = "renamed";
    account_->touch("!t:x");
    // The new name has to arrive with either account; being asked less must not mean showing less.
    EXPECT_EQ(built()["channels"]["!s:x"][0]["name"], "renamed");
    const std::map<std::string, int> one = tells ? std::map<std::string, int>{{"!t:x", 1}} : none;
    EXPECT_EQ(account_->revisions_asked, one);
  }
}

// A member known only through a group chat shows the presence the table has for them, as everyone else.
TEST_F(SnapshotBuildTest, AGroupMemberKnownOnlyThroughTheGroupShowsTheirPresence) {
  // The room has members but no name, and the creation content below is what makes it a group. The
  // members are in no server, so the group is the one way into the users for them.
  account_->add_room("!g:x").members = {{"@me:x"}, {"@kim:x"}, {"@lee:x"}};
  account_->put_state("!g:x", "m.room.create", "", {{"org.zorv.brelk.dm", "group"}});
  sign_in();
  // Called by the build once, while it holds no lock; one of the two members is given a presence
  // entry.
  options_.people = [] {
    PeopleFacts people;
    people.state.presence_known = true;
    people.presence = {{"@kim:x", {"online", "dnd", 4, true}}};
    return people;
  };
  const json users = built()["users"];
  // The status the person set, "dnd", is shown in place of the plain "online" beside it, and the
  // last activity is passed on as given.
  EXPECT_EQ(users["@kim:x"]["presence"], "dnd");
  EXPECT_EQ(users["@kim:x"]["lastActive"], 4);
  EXPECT_EQ(users["@lee:x"]["presence"], "offline") << "no entry: not the stub's online";
  EXPECT_EQ(users["@me:x"]["presence"], "online");
}

// Partners and members known only through a direct or group chat show the names their chat's members give
// them, in the users and in the group's name, as everyone else.
TEST_F(SnapshotBuildTest, PeopleKnownOnlyThroughAChatShowTheirMemberNames) {
  // The direct chat gets a member list and join events for both people, together with its entry
  // among the direct rooms. The group needs the member list and its creation marker.
  account_->add_room("!d:x").members = {{"@me:x"}, {"@zed:x", "Zed"}};
  account_->put_state("!d:x", "m.room.member", "@me:x", {{"membership", "join"}});
  account_->put_state("!d:x", "m.room.member", "@zed:x", {{"membership", "join"}});
  account_->direct.push_back("!d:x");
  account_->add_room("!g:x").members = {{"@me:x"}, {"@yan:x", "Yan"}, {"@xi:x"}};
  account_->put_state("!g:x", "m.room.create", "", {{"org.zorv.brelk.dm", "group"}});
  sign_in();
  const json record = built();
  EXPECT_EQ(record["users"]["@zed:x"]["name"], "Zed");
  EXPECT_EQ(record["users"]["@yan:x"]["name"], "Yan");
  // A member without a display name is shown by the name part of their id.
  EXPECT_EQ(record["users"]["@xi:x"]["name"], "xi");
  ASSERT_EQ(record["groups"].size(), 1U);
  // The group has no name of its own, so it is named after the other members, the own user left
  // out, with the same names as in the users: "Yan" and the id's "xi".
  EXPECT_EQ(record["groups"][0]["name"], "Yan, xi");
}

// The invitations are read again only after a write to a room that may be or become one: a joined room's
// write leaves them as the last build read them, once per build however many steps ask.
TEST_F(SnapshotBuildTest, InvitationsAreReadAgainOnlyWhenARoomThatMayBeOneIsWritten) {
  // Counts how often the fake's invitations are read while the rooms around them are written.
  account_->add_room("!t:x", std::nullopt, "T");
  sign_in();
  built();
  // Invitations carry their id under "room_id", not "id".
  const auto invites_of = [](const json& record) { return ids_of(record["invites"], "room_id"); };
  // Makes the change first and then counts the reads of a single build, returning them together
  // with the invited rooms that build shows.
  const auto reads_after = [&](const std::function<void()>& change) {
    change();
    const int before = account_->invite_reads;
    const json record = built();
    return std::pair{account_->invite_reads - before, invites_of(record)};
  };
  using Seen = std::pair<int, std::vector<std::string>>;
  // The build above has already read the invitations, so an unchanged account costs no further
  // read.
  EXPECT_EQ(reads_after([] {}), (Seen{0, {}}));
  // A topic written to a joined room cannot create an invitation.
  EXPECT_EQ(reads_after([&] {
              account_->put_state("!t:x", "m.room.topic", "", {{"topic", "x"}});
            }),
            (Seen{0, {}}));
  const InviteFacts guests{.room_id = "!i:x", .name = "Guests", .inviter = "@ann:x", .inviter_name = "Ann"};
  // The room is not joined, so a write to it may mean an invitation: one read, and the invitation
  // shows.
  EXPECT_EQ(reads_after([&] {
              account_->pending_invites.push_back(guests);
              account_->touch("!i:x");
            }),
            (Seen{1, {"!i:x"}}));
  // Zero reads, yet the invitation is still shown, so the list comes from what the last build
  // kept.
  EXPECT_EQ(reads_after([&] {
              account_->put_state("!t:x", "m.room.topic", "", {{"topic", "y"}});
            }),
            (Seen{0, {"!i:x"}}));
  // The ids look the same as before; the read is what makes the new name show in the next
  // expectation.
  EXPECT_EQ(reads_after([&] {
              account_->pending_invites.front().name = "Hall";
              account_->touch("!i:x");
            }),
            (Seen{1, {"!i:x"}}));
  EXPECT_EQ(built()["invites"][0]["name"], "Hall");
  // Adding the room counts as a write to it, and it had been an invitation until now, so the
  // invitations are read again and are found empty.
  EXPECT_EQ(reads_after([&] {
              account_->pending_invites.clear();
              account_->add_room("!i:x", std::nullopt, "Hall");
            }),
            (Seen{1, {}}))
      << "an invitation accepted is a joined room written";
  // Without word of what was written, nothing can be ruled out, so even a build with no change
  // reads them once.
  account_->tells_writes = false;
  EXPECT_EQ(reads_after([] {}), (Seen{1, {}})) << "an account that cannot tell its writes is asked again";
}

// A build that starts while another uses the kept reads neither waits for it nor disturbs it.
TEST_F(SnapshotBuildTest, ABuildMeanwhileReadsForItselfAlone) {
  // Has to be declared before the account, which writes into it when the build lists its rooms.
  std::optional<Result<json>> meanwhile;
  auto account = builds_meanwhile(meanwhile);
  account->add_room("!s:x", "m.space", "S").members = {{"@me:x"}};
  with_state([&](state::AppState& state) { state.account = account; });
  const json first = built();
  ASSERT_TRUE(meanwhile && *meanwhile);
  // Both builds read the same unchanged rooms, so sharing or not sharing reads must make no
  // difference to what they show.
  EXPECT_EQ((**meanwhile)["servers"], first["servers"]);
  // Counted after both builds have ended. The third build adds no member read, so the outer
  // build's reads were stored although another build ran in the middle of it.
  const int reads = account->member_reads;
  EXPECT_EQ(built()["servers"], first["servers"]);
  EXPECT_EQ(account->member_reads, reads) << "the first build's reads were not kept";
}

// What depends on the time is worked out by every build, although the room's reads are kept.
TEST_F(SnapshotBuildTest, ACallMembershipThatExpiresLeavesTheNextBuildOfAnUnchangedRoom) {
  sign_in();
  account_->add_room("!v:x", "org.zorv.brelk.voice", "Hall");
  // Read from the virtual clock, the same one the build uses, so the membership's age is exact.
  const std::uint64_t now = state::now_ms(clock_.system_now());
  const std::string key = rooms::call_member_state_key("@cat:x", "DEV");
  // Written one second ago with a lifetime of two, so it ends one second from now.
  account_->put_event("!v:x", std::string(rooms::kCallMemberType), key,
                      {{"sender", "@cat:x"},
                       {"state_key", key},
                       {"content",
                        {{"application", "m.call"},
                         {"device_id", "DEV"},
                         {"created_ts", now - 1000},
                         {"expires", 2000},
                         {"org.zorv.brelk", {{"muted", true}}}}}});
  const json before = built()["channels"]["other"][0];
  EXPECT_EQ(before["voice"], json::array({"@cat:x"}));
  EXPECT_EQ(before["voiceMuted"], json::array({"@cat:x"}));
  // Two seconds pass the end by one. The room is not touched, so its reads stay valid and only the
  // time can remove the person.
  clock_.advance(std::chrono::seconds(2));
  const json after = built()["channels"]["other"][0];
  EXPECT_EQ(after["voice"], json::array());
  // Muting is told by the membership, so the mark goes together with the person.
  EXPECT_EQ(after["voiceMuted"], json::array());
}

// A server's time-outs end with the time, although what its state gives is kept from build to build.
TEST_F(SnapshotBuildTest, ATimeOutThatEndsLeavesTheNextBuildOfAnUnchangedServer) {
  sign_in();
  account_->add_room("!s:x", "m.space", "S");
  const std::uint64_t now = state::now_ms(clock_.system_now());
  // The state key names the person behind the prefix "u:", and the record lists them under the
  // plain user id with the end time.
  account_->put_state("!s:x", "org.zorv.brelk.timeout", "u:@mod:x", {{"until", now + 1000}});
  EXPECT_EQ(built()["servers"][0]["timeouts"], (json{{"@mod:x", now + 1000}}));
  // One second beyond the end; the server's state has not been written since.
  clock_.advance(std::chrono::seconds(2));
  const json server = built()["servers"][0];
  // With no time-out left the key is dropped, not written as an empty object.
  EXPECT_FALSE(server.contains("timeouts"));
  EXPECT_TRUE(server.contains("levels")) << "the kept keys are written as before";
}

// A server's community keys are made again only for a write to its space or once a time-out of it ends.
TEST_F(SnapshotBuildTest, ServerKeysAreMadeAgainOnlyForTheirSpaceOrTheTime) {
  // Counts how many servers' keys are made across builds, with one server holding a time-out that
  // ends in a second.
  sign_in();
  account_->add_room("!s:x", "m.space", "S");
  account_->add_room("!s2:x", "m.space", "S2");
  account_->add_room("!t:x", std::nullopt, "talk");
  account_->add_child("!s:x", "!t:x");
  const std::uint64_t now = state::now_ms(clock_.system_now());
  account_->put_state("!s2:x", "org.zorv.brelk.timeout", "u:@mod:x", {{"until", now + 1000}});
  // Neither server has a creation event, so the ids decide, and "2" sorts before ":".
  ASSERT_EQ(ids_of(built()["servers"]), (std::vector<std::string>{"!s2:x", "!s:x"}));
  // A reference into the cache of options_, so it shows the count after each later build.
  const KeptServerRecords& records = options_.servers->records();
  const std::uint64_t made = records.made();
  // The first build makes the keys of both servers.
  EXPECT_EQ(made, 2u);
  // The room is a channel of the first server, not the space itself.
  account_->put_state("!t:x", "m.room.topic", "", {{"topic", "new"}});
  built();
  EXPECT_EQ(records.made(), made) << "a channel's write leaves its server's keys";
  // The space's own topic is shown as the server's description, so that server's keys are made
  // anew, bringing the count to 3.
  account_->put_state("!s:x", "m.room.topic", "", {{"topic", "about"}});
  EXPECT_EQ(built()["servers"][1]["desc"], "about");
  EXPECT_EQ(records.made(), made + 1);
  // No room is written here. The time-out is over by one second, so its server is made again while
  // the other one stays, which brings the count to 4.
  clock_.advance(std::chrono::seconds(2));
  EXPECT_FALSE(built()["servers"][0].contains("timeouts"));
  EXPECT_EQ(records.made(), made + 2) << "only the server whose time-out ended";
}

// Builds that keep what earlier builds made of the rooms show every change of a room's inputs as a build
// that keeps nothing does: its state, levels, members, calls, unread counts, notification settings, the
// own call, the invitations, the direct and group chats and the people's presence. A call membership ends
// with the time alone.
struct KeptChange {
  // Serves as the label of the case and as its name in the test list.
  const char* what;
  // Runs under the state lock with the account, the state and the time after `later` has passed,
  // so a case can set times relative to the next build.
  std::function<void(FakeAccount&, state::AppState&, std::uint64_t now)> change;
  std::chrono::milliseconds later{0};  // passes before the change
  // One for most cases; a case that writes to two servers has to raise it.
  std::uint64_t parts = 1;             // of servers made again at most
  // Separate from `change` because the people's facts belong to the fixture and not to the state.
  std::function<void(PeopleFacts&)> people = [](PeopleFacts&) {};
};

// A direct chat of the own user with `partner`, listed in m.direct.
void add_direct_chat(FakeAccount& a, const std::string& room, const std::string& partner) {
  // Sets up the parts of a direct chat together: the member list, both join events and the entry
  // among the direct rooms.
  a.add_room(room).members = {{"@me:x"}, {partner}};
  a.put_state(room, "m.room.member", "@me:x", {{"membership", "join"}});
  a.put_state(room, "m.room.member", partner, {{"membership", "join"}});
  a.direct.push_back(room);
  // The entry among the direct rooms writes no room by itself, so the touch after it makes the
  // next build see it.
  a.touch(room);
}

// An invitation without names, so the inviter can be shown only by their id or by what the record
// knows of them.
InviteFacts direct_invite(const std::string& room, const std::string& inviter) {
  return {.room_id = room,
          .name = std::nullopt,
          .inviter = inviter,
          .inviter_name = std::nullopt,
          .is_space = false,
          .is_direct = true};
}

// One key shared by the set-up and the cases, so a case that writes it to the same room replaces
// the membership instead of adding one.
const std::string kLongCallKey = rooms::call_member_state_key("@dan:x", "DEV");

// A membership of `user`'s device DEV written at `created`.
json call_membership(const std::string& user, std::uint64_t created, json extras, json lifetime = nullptr) {
  // `extras` holds the app's own marks, such as muted or camera, under the app's key.
  json content = {
      {"application", "m.call"}, {"device_id", "DEV"}, {"created_ts", created}, {"org.zorv.brelk", extras}};
  // A null lifetime leaves the key out, so the membership states no end of its own.
  if (!lifetime.is_null()) {
    content["expires"] = lifetime;
  }
  // Returns the whole event and not only its content, because the sender and the state key belong
  // to a membership too.
  return {{"sender", user},
          {"state_key", rooms::call_member_state_key(user, "DEV")},
          {"content", std::move(content)}};
}

// Lets the test framework print the label; without it, a struct with function members is printed
// as raw bytes.
void PrintTo(const KeptChange& change, std::ostream* out) {
  *out << change.what;
}

// Checks two things for each change: that the record is what a build on empty caches makes, and
// that little was made again to get there.
class KeptPartsTest : public SnapshotBuildTest, public ::testing::WithParamInterface<KeptChange> {
 protected:
  // Fills the world with at least one of each kind of input before the first build, so a case
  // mostly alters something existing. Three ends are staggered: a mute after 20 s, a time-out
  // after 30 s and a call membership after 60 s.
  void SetUp() override {
    FakeAccount& a = *account_;
    a.add_room("!s:x", "m.space", "S").members = {{"@me:x"}, {"@ann:x"}};
    a.add_room("!t:x", std::nullopt, "talk");
    a.add_room("!u:x", std::nullopt, "other talk");
    a.add_room("!v:x", "org.zorv.brelk.voice", "Hall");
    a.add_room("!o:x", std::nullopt, "outside");
    for (const char* child : {"!t:x", "!u:x", "!v:x"}) {
      a.add_child("!s:x", child);
    }
    a.add_room("!s2:x", "m.space", "S2").members = {{"@me:x"}, {"@zed:x"}};
    a.add_room("!w:x", std::nullopt, "elsewhere");
    a.add_child("!s2:x", "!w:x");
    // The avatar is put into the picture cache below, while the two emoji pictures are not, so
    // cases can add, replace or drop a picture.
    a.put_state("!s2:x", "m.room.avatar", "", {{"url", "mxc://x/s2"}});
    a.put_state(
        "!s2:x", "org.zorv.brelk.emoji", "",
        {{"list", {{{"name", "wave"}, {"mxc", "mxc://x/wave"}}, {{"name", "ok"}, {"mxc", "mxc://x/ok"}}}}});
    // The fixture is not signed in yet, but the state can be filled already; the cached picture,
    // the unread counts and the mute are all read from here.
    with_state([this](state::AppState& state) {
      state.mxc_thumbnails.put("mxc://x/s2", "data:image/png;base64,S2");
      state.unread["!w:x"] = {2, 1};
      state.notify_rules["!u:x"] = records::Rule{.muted_until = state::now_ms(clock_.system_now()) + 20'000};
    });
    a.put_state("!s2:x", "org.zorv.brelk.timeout", "u:@ann:x",
                {{"until", state::now_ms(clock_.system_now()) + 30'000}});
    // A server with no members and no channels, there for the cases in which somebody joins it.
    a.add_room("!s3:x", "m.space", "S3");
    // The lifetime is 60 s from now, so the person is in the call until a case waits longer or
    // empties the membership.
    a.put_event("!v:x", std::string(rooms::kCallMemberType), kLongCallKey,
                call_membership("@dan:x", state::now_ms(clock_.system_now()), {{"camera", true}}, 60'000));
    add_direct_chat(a, "!d:x", "@bob:x");
    // The third member has a picture that is not cached yet, which the picture cases rely on.
    a.add_room("!g0:x").members = {{"@me:x"}, {"@ann:x"}, {"@cat:x", std::nullopt, "mxc://x/cat"}};
    a.put_state("!g0:x", "m.room.create", "", {{"org.zorv.brelk.dm", "group"}});
    // The invitation alone is in the pending list; the own member event, sent by the inviter, is
    // set as well.
    a.pending_invites.push_back(direct_invite("!di:x", "@eve:x"));
    a.put_state("!di:x", "m.room.member", "@me:x", {{"membership", "invite"}}, "@eve:x");
    people_.state.presence_known = true;
    people_.presence = {{"@ann:x", {"online", std::nullopt, 5, true}}, {"@bob:x", {"offline", {}, 3, false}}};
    // Returns the fixture's facts as they are when a build asks, so a case can change them between
    // two builds.
    options_.people = [this] { return people_; };
    // Both people get a cached profile, so that a rename changes an entry that exists.
    with_state([](state::AppState& state) {
      state.profiles["@bob:x"] = user_stub("@bob:x");
      state.profiles["@zed:x"] = user_stub("@zed:x");
    });
    sign_in();
  }

  // The record without its revision, as a build that keeps nothing of earlier ones makes it.
  json fresh() {
    // Swaps in new options and with them new, empty caches, then restores the old ones, so the
    // counters of the kept caches do not move. The state and the account stay the same.
    const BuildOptions kept = std::exchange(options_, BuildOptions{});
    // Presence has to come from the same source, or the two records would differ for a reason that
    // is not the caches'.
    options_.people = kept.people;
    json record = built();
    options_ = kept;
    record.erase("rev");
    return record;
  }

  // The people module's facts as the next build will see them.
  PeopleFacts people_;

  // What the notifications look up between builds, as the state holds it after the last build, for the
  // channel entries and direct chats of `record`.
  json lookups_held(const json& record) {
    // Collects the parent held for each channel in the record, and the direct rooms, in the shape
    // lookups_of gives.
    json held = {{"parents", json::object()}, {"direct", json::array()}};
    with_state([&](state::AppState& state) {
      for (const auto& [list_id, entries] : record["channels"].items()) {
        for (const json& entry : entries) {
          const std::string id = entry["id"];
          const std::string* parent = state.room_parents.find(id);
          // A channel the state has no parent for becomes null, which differs from any list id and
          // so fails the comparison.
          held["parents"][id] = parent != nullptr ? json(*parent) : json();
        }
      }
      held["direct"] = state.direct_rooms;
      // The total catches parents still held for channels that are no longer in the record, which
      // the loop above would not meet.
      held["count"] = state.room_parents.size();
    });
    return held;
  }
  // The same as a record says it: the list whose id sorts last wins.
  static json lookups_of(const json& record) {
    // Lists are visited in byte order of their ids and a later one overwrites an earlier one, so a
    // channel in two servers gets the one that sorts last.
    json lookups = {{"parents", json::object()}, {"direct", json::array()}};
    for (const auto& [list_id, entries] : record["channels"].items()) {
      for (const json& entry : entries) {
        lookups["parents"][entry["id"].get<std::string>()] = list_id;
      }
    }
    // A set sorts the ids and drops duplicates, which matches the array made from the state's
    // direct rooms.
    std::set<std::string> direct;
    for (const json& dm : record["dms"]) {
      direct.insert(dm["roomId"].get<std::string>());
    }
    lookups["direct"] = direct;
    lookups["count"] = lookups["parents"].size();
    return lookups;
  }
};

// The kept caches are warm when the change is made. What follows compares the record, its text,
// the lookups left in the state and four counters.
TEST_P(KeptPartsTest, AChangeShowsAsInAFreshBuild) {
  // Two builds, so that the caches are filled and have been used once before anything is counted.
  built();
  json before = built();
  before.erase("rev");
  const std::uint64_t written = options_.texts->entries_written();
  const std::uint64_t made = options_.servers->parts_made();
  const std::uint64_t layouts = options_.servers->layouts_asked();
  // The time passes first, so `now` in the change is the time the next build sees.
  clock_.advance(GetParam().later);
  with_state([&](state::AppState& state) {
    GetParam().change(*account_, state, state::now_ms(clock_.system_now()));
  });
  GetParam().people(people_);
  // Counted after the change and before the build; nothing is written in between.
  const std::uint64_t pieces = options_.texts->pieces_written();
  json after = built();
  // Saved here because fresh() builds as well and replaces last_text_ with its own.
  const std::string after_text = last_text_;
  after.erase("rev");
  // Guards the case itself: a change that reaches no part of the record would make the comparisons
  // below pass without showing anything.
  EXPECT_NE(after, before) << "the change shows nowhere";
  // Has to come before fresh(), whose build writes the same lookups into the state again from
  // empty caches.
  EXPECT_EQ(lookups_held(after), lookups_of(after));
  // The main check: whatever was kept must not show.
  EXPECT_EQ(after, fresh());
  EXPECT_EQ(after_text, last_text_) << "the kept texts spliced are not the text written from nothing";
  // A handful of entries may be written for one change, at most four more than before; writing the
  // whole world again would go over that.
  EXPECT_LT(options_.texts->entries_written(), written + 5) << "not every entry is written again";
  EXPECT_LT(options_.texts->pieces_written(), pieces + 5) << "not every piece is written again";
  // The bound is the number of servers the case says it touches, one unless it states otherwise.
  EXPECT_LE(options_.servers->parts_made(), made + GetParam().parts) << "not every server is made again";
  EXPECT_LE(options_.servers->layouts_asked(), layouts + GetParam().parts)
      << "not every server's layout is asked for again";
}

// A write that changes nothing the lists are made of (a channel's topic, a server's description) leaves
// every server's list as it was made.
TEST_F(KeptPartsTest, AWriteThatChangesNoListMakesNoListAgain) {
  // Warmed twice, as in the test above, before the counters are read.
  built();
  built();
  const std::uint64_t made = options_.servers->parts_made();
  const std::uint64_t calls = options_.calls->rooms_worked_out();
  const std::uint64_t users = options_.users->tables_made();
  const std::uint64_t stubs = options_.users->server_stubs_made();
  // Three topics: a text channel's, a server's and a voice room's. They count as writes, so the
  // rooms are looked at again, but none alters who or what is listed.
  account_->put_state("!t:x", "m.room.topic", "", {{"topic", "new"}});
  account_->put_state("!s:x", "m.room.topic", "", {{"topic", "about"}});
  account_->put_state("!v:x", "m.room.topic", "", {{"topic", "loud"}});
  json after = built();
  after.erase("rev");
  // The server's description does change, so the record is still checked against one built from
  // nothing. That build uses its own caches and leaves the counters below alone.
  EXPECT_EQ(after, fresh());
  EXPECT_EQ(options_.servers->parts_made(), made);
  EXPECT_EQ(options_.calls->rooms_worked_out(), calls) << "the call's members are as they were";
  EXPECT_EQ(options_.users->tables_made(), users) << "the users are as they were";
  EXPECT_EQ(options_.users->server_stubs_made(), stubs) << "the servers' people are as they were";
}

// The account's default level is every channel's that has none of its own: each entry shows it.
TEST_F(KeptPartsTest, TheAccountsDefaultLevelShowsAsInAFreshBuild) {
  // The default applies to channels in all servers at once, so the entries kept from the two
  // builds cannot be shown unchanged.
  built();
  built();
  with_state([](state::AppState& state) { state.prefs.mentions_only = true; });
  json after = built();
  after.erase("rev");
  // The channel has no rule of its own, nor has its server, so the account's default is what it
  // shows.
  EXPECT_EQ(after["channels"]["!s2:x"][0]["notifyLevel"], "mentions");
  EXPECT_EQ(after, fresh());
}

// One case for each input a kept part may depend on. A new input of the record belongs here as
// well, since a cache that overlooks it shows up as a difference from the fresh build.
INSTANTIATE_TEST_SUITE_P(EachInput, KeptPartsTest,
                         ::
                             testing::Values(KeptChange{"name",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The name is a fact of the room, not a state event,
                                                          // so the touch is needed to announce it.
                                                          a.fake_room("!t:x").facts.display_name = "renamed";
                                                          a.touch("!t:x");
                                                        }},
                                             KeptChange{"channel moved between servers",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // Withdrawn from one server and linked in the other
                                                          // within one change, which is why this case allows
                                                          // two servers to be made again.
                                                          a.put_state("!s:x", "m.space.child", "!u:x",
                                                                      json::object());
                                                          a.add_child("!s2:x", "!u:x");
                                                        },
                                                        std::chrono::milliseconds(0), 2},
                                             KeptChange{
                                                 "server picture fetched",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // This emoji's picture was not cached before; the
                                                   // other emoji stays without one.
                                                   state.mxc_thumbnails.put("mxc://x/ok",
                                                                            "data:image/png;base64,OK");
                                                 }},
                                             KeptChange{
                                                 "server picture changed",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // The same uri with other content: noticing that a
                                                   // picture is present is not enough, its replacement
                                                   // has to show too.
                                                   state.mxc_thumbnails.put("mxc://x/s2",
                                                                            "data:image/png;base64,NEW");
                                                 }},
                                             KeptChange{
                                                 "server picture dropped",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // The avatar was shown from the cache before, so the
                                                   // server has to lose it again.
                                                   state.mxc_thumbnails.erase("mxc://x/s2");
                                                 }},
                                             KeptChange{"server emoji changed",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The list shrinks to one emoji, and that one uses
                                                          // the server avatar's picture, which is cached
                                                          // already, so it shows without a fetch.
                                                          a.put_state(
                                                              "!s2:x", "org.zorv.brelk.emoji", "",
                                                              {{"list",
                                                                {{{"name", "ok"}, {"mxc", "mxc://x/s2"}}}}});
                                                        }},
                                             KeptChange{"server name",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // Renames the space itself, whose channels stay as
                                                          // they are.
                                                          a.fake_room("!s:x").facts.display_name = "renamed";
                                                          a.touch("!s:x");
                                                        }},
                                             KeptChange{"channel taken out",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The room is still joined, so it moves from the
                                                          // server's list to the rooms outside the servers.
                                                          a.put_state("!s:x", "m.space.child", "!u:x",
                                                                      json::object());
                                                        }},
                                             KeptChange{"call member leaves",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // Empty content ends the membership long before its
                                                          // 60 s are over.
                                                          a.put_state("!v:x",
                                                                      std::string(rooms::kCallMemberType),
                                                                      kLongCallKey, json::object(), "@dan:x");
                                                        }},
                                             KeptChange{
                                                 "timeout given",
                                                 [](FakeAccount& a, state::AppState&, std::uint64_t now) {
                                                   // The first time-out this server has, so the key
                                                   // appears where there was none.
                                                   a.put_state("!s:x", "org.zorv.brelk.timeout", "u:@bob:x",
                                                               {{"until", now + 5000}});
                                                 }},
                                             KeptChange{"timeout ends with the time",
                                                        [](FakeAccount&, state::AppState&, std::uint64_t) {},
                                                        std::chrono::seconds(40)},
                                             KeptChange{"call membership ends with the time",
                                                        [](FakeAccount&, state::AppState&, std::uint64_t) {},
                                                        std::chrono::minutes(2)},
                                             KeptChange{
                                                 "call member in two rooms",
                                                 [](FakeAccount& a, state::AppState&, std::uint64_t now) {
                                                   // The same person and device are now in two calls,
                                                   // the second membership written one millisecond
                                                   // after the present and without a lifetime.
                                                   a.add_room("!v2:x", "org.zorv.brelk.voice", "Porch");
                                                   a.put_event("!v2:x", std::string(rooms::kCallMemberType),
                                                               kLongCallKey,
                                                               call_membership("@dan:x", now + 1, {}));
                                                 }},
                                             KeptChange{"levels",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The own level stays 0 while sending now takes 50,
                                                          // so the channel turns read-only.
                                                          a.put_state("!t:x", "m.room.power_levels", "",
                                                                      {{"events_default", 50}});
                                                        }},
                                             KeptChange{
                                                 "call member",
                                                 [](FakeAccount& a, state::AppState&, std::uint64_t now) {
                                                   // A second person joins the voice channel with the
                                                   // muted mark, beside the one from the set-up.
                                                   a.put_event(
                                                       "!v:x", std::string(rooms::kCallMemberType),
                                                       rooms::call_member_state_key("@cat:x", "DEV"),
                                                       call_membership("@cat:x", now, {{"muted", true}}));
                                                 }},
                                             KeptChange{"server members",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // This person is known already from the direct chat,
                                                          // so the server's counts and ids change while the
                                                          // users need no new stub.
                                                          a.fake_room("!s:x").members.push_back({"@bob:x"});
                                                          a.touch("!s:x");
                                                        }},
                                             KeptChange{"server member leaves their only server",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // Removes the last member in the list, who is in no
                                                          // other server. A kept table of the servers' people
                                                          // must not go on counting them.
                                                          a.fake_room("!s2:x").members.pop_back();
                                                          a.touch("!s2:x");
                                                        }},
                                             KeptChange{
                                                 "someone new joins a server",
                                                 [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                   // The server had no members; one of the two is new
                                                   // to the whole record.
                                                   a.fake_room("!s3:x").members = {{"@me:x"}, {"@yan:x"}};
                                                   a.touch("!s3:x");
                                                 }},
                                             KeptChange{
                                                 "server member joins a second server",
                                                 [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                   // The person is already a member of the second
                                                   // server, so they have to show in both and still be
                                                   // one user.
                                                   a.fake_room("!s3:x").members = {{"@me:x"}, {"@zed:x"}};
                                                   a.touch("!s3:x");
                                                 }},
                                             KeptChange{
                                                 "server member profile renamed",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // The profile is the state's and not a room's, so no
                                                   // room is written and the change has to be found
                                                   // without a revision.
                                                   state.profiles["@zed:x"].name = "Zed";
                                                 }},
                                             KeptChange{"server member presence changed",
                                                        [](FakeAccount&, state::AppState&, std::uint64_t) {},
                                                        {},
                                                        1,
                                                        [](PeopleFacts& people) {
                                                          // The map is replaced whole, so the two earlier
                                                          // entries are repeated and the third person's is the
                                                          // one that is new.
                                                          people.presence = {
                                                              {"@ann:x", {"online", std::nullopt, 5, true}},
                                                              {"@bob:x", {"offline", {}, 3, false}},
                                                              {"@zed:x", {"online", "busy", 2, true}}};
                                                        }},
                                             KeptChange{"category",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The server had no categories; one channel moves
                                                          // under the new heading, which also changes the
                                                          // order of the list.
                                                          a.put_state(
                                                              "!s:x", "org.zorv.brelk.categories", "",
                                                              {{"list", {{{"id", "c1"}, {"name", "One"}}}},
                                                               {"of", {{"!u:x", "c1"}}}});
                                                        }},
                                             KeptChange{"marked direct",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // A plain room that joins the direct ones, without
                                                          // members or join events, so it has to leave the
                                                          // channel lists.
                                                          a.direct.push_back("!o:x");
                                                          a.touch("!o:x");
                                                        }},
                                             KeptChange{"favourite tag",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The tag is a fact of the room, so it is announced
                                                          // by a touch like a new name.
                                                          a.fake_room("!t:x").facts.favourite = true;
                                                          a.touch("!t:x");
                                                        }},
                                             KeptChange{
                                                 "unread",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // Three unread of which one is a mention, where the
                                                   // channel had no count; its server's marks follow.
                                                   state.unread["!t:x"] = {3, 1};
                                                 }},
                                             KeptChange{
                                                 "own rule",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // The channel is in no server, so this rule changes
                                                   // its own entry and the list of rules.
                                                   state.notify_rules["!o:x"] =
                                                       records::Rule{.muted_until = records::kMutedForever};
                                                 }},
                                             KeptChange{
                                                 "server rule",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // The server's channels without rules of their own
                                                   // take over its level.
                                                   state.notify_rules["!s:x"] =
                                                       records::Rule{.level = records::Level::nothing};
                                                 }},
                                             KeptChange{"unread cleared",
                                                        [](FakeAccount&, state::AppState& state,
                                                           std::uint64_t) { state.unread.erase("!w:x"); }},
                                             KeptChange{
                                                 "unread in a muted channel",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // No time has passed, so the 20 s mute still holds:
                                                   // the mentions may show while the unread mark must
                                                   // not.
                                                   state.unread["!u:x"] = {4, 2};
                                                 }},
                                             KeptChange{
                                                 "rules replaced whole",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // Assigning a map replaces the table, so the mute on
                                                   // the other channel goes at the same time as the new
                                                   // rule arrives.
                                                   state.notify_rules = state::NotifyRuleTable::Map{
                                                       {"!t:x",
                                                        records::Rule{.level = records::Level::mentions}}};
                                                 }},
                                             KeptChange{"mute ends with the time",
                                                        [](FakeAccount&, state::AppState&, std::uint64_t) {},
                                                        std::chrono::seconds(25)},
                                             KeptChange{"own call",
                                                        [](FakeAccount&, state::AppState& state,
                                                           std::uint64_t) { state.voice_room = "!v:x"; }},
                                             KeptChange{"server topic",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // Shown as the server's description; its channel
                                                          // list is the same.
                                                          a.put_state("!s:x", "m.room.topic", "",
                                                                      {{"topic", "about"}});
                                                        }},
                                             KeptChange{"server avatar",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // No picture is cached for this uri, so the server
                                                          // gains an avatar reference without a picture to
                                                          // show.
                                                          a.put_state("!s:x", "m.room.avatar", "",
                                                                      {{"url", "mxc://x/a"}});
                                                        }},
                                             KeptChange{
                                                 "user met",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // The quotation marks in the name check that
                                                   // escaping is the same in a spliced text and in one
                                                   // written from nothing.
                                                   state.profiles["@ann:x"] = {.id = "@ann:x",
                                                                               .name = "Ann \"A\"",
                                                                               .presence = "online"};
                                                 }},
                                             KeptChange{"member name",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The second member, who had no display name and no
                                                          // cached profile, so the name from the id gives way
                                                          // to this one.
                                                          a.fake_room("!s:x").members[1].display_name = "Ann";
                                                          a.touch("!s:x");
                                                        }},
                                             KeptChange{"new room",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // Joined and linked in the same change, so the room
                                                          // must not appear outside the servers first.
                                                          a.add_room("!n:x", std::nullopt, "new");
                                                          a.add_child("!s:x", "!n:x");
                                                        }},
                                             KeptChange{"new room outside the servers",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // Not linked anywhere, so it lands among the rooms
                                                          // outside the servers.
                                                          a.add_room("!n:x", std::nullopt, "new");
                                                        }},
                                             KeptChange{"left room outside the servers",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The one ordinary room outside the servers; after
                                                          // this nothing is left to list there.
                                                          a.leave_room("!o:x");
                                                        }},
                                             KeptChange{"left room",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The server still links the room as a child, but a
                                                          // room that is not joined is not a channel.
                                                          a.leave_room("!u:x");
                                                        }},
                                             KeptChange{"invite",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // Not a direct invitation, so it belongs to the
                                                          // invitations list and not to the incoming requests.
                                                          a.pending_invites.push_back(
                                                              InviteFacts{.room_id = "!i:x",
                                                                          .name = "Guests",
                                                                          .inviter = "@ann:x",
                                                                          .inviter_name = "Ann",
                                                                          .is_space = false,
                                                                          .is_direct = false});
                                                          // Pending invitations are no room writes by
                                                          // themselves, and without this the build would keep
                                                          // the list it read last.
                                                          a.touch("!i:x");
                                                        }},
                                             KeptChange{"marked direct of many rooms",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // Three rooms at once, two of them channels of the
                                                          // same server, so at most one server is made again.
                                                          for (const char* room : {"!t:x", "!u:x", "!o:x"}) {
                                                            a.direct.push_back(room);
                                                            a.touch(room);
                                                          }
                                                        }},
                                             KeptChange{"low priority tag",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // Moves the room into the archived list.
                                                          a.fake_room("!o:x").facts.low_priority = true;
                                                          a.touch("!o:x");
                                                        }},
                                             KeptChange{"pins",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The room had no pins, so its key appears in the
                                                          // record's pins.
                                                          a.put_state("!t:x", "m.room.pinned_events", "",
                                                                      {{"pinned", {"$e:x"}}});
                                                        }},
                                             KeptChange{
                                                 "new group",
                                                 [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                   // A new room that is a group from the start, so it
                                                   // must not appear as a channel.
                                                   a.add_room("!g:x").members = {{"@me:x"}, {"@ann:x"}};
                                                   a.put_state("!g:x", "m.room.create", "",
                                                               {{"org.zorv.brelk.dm", "group"}});
                                                 }},
                                             KeptChange{
                                                 "group member",
                                                 [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                   // An ordinary room that turns into a group: it
                                                   // leaves the channel lists and enters the groups.
                                                   a.fake_room("!o:x").members = {{"@me:x"}, {"@cat:x"}};
                                                   a.put_state("!o:x", "m.room.create", "",
                                                               {{"org.zorv.brelk.dm", "group"}});
                                                 }},
                                             KeptChange{"group member leaves",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The last member leaves and is in no other room, so
                                                          // the user goes out of the record as well as out of
                                                          // the group.
                                                          a.fake_room("!g0:x").members.pop_back();
                                                          a.touch("!g0:x");
                                                        }},
                                             KeptChange{"direct chat listed as direct",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // A second direct chat, with somebody known so far
                                                          // only from the group.
                                                          add_direct_chat(a, "!d2:x", "@cat:x");
                                                        }},
                                             KeptChange{"direct chat partner leaves",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The member list still holds the partner; the event
                                                          // alone says that they left.
                                                          a.put_state("!d:x", "m.room.member", "@bob:x",
                                                                      {{"membership", "leave"}});
                                                        }},
                                             KeptChange{
                                                 "direct chat message",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t now) {
                                                   // Messages live in the state, so the chat's entry
                                                   // changes without a write to its room.
                                                   state.messages["!d:x"].push_back(
                                                       {.id = "$d", .author = "@bob:x", .text = "hi", .ts = now});
                                                 }},
                                             KeptChange{
                                                 "direct chat muted",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // A rule on a direct chat, which is marked
                                                   // separately from the channels.
                                                   state.notify_rules["!d:x"] =
                                                       records::Rule{.muted_until = records::kMutedForever};
                                                 }},
                                             KeptChange{
                                                 "call in a direct chat",
                                                 [](FakeAccount& a, state::AppState&, std::uint64_t now) {
                                                   // The first call in this chat, so the direct chats
                                                   // need the call table just as the voice channels do.
                                                   a.put_event("!d:x", std::string(rooms::kCallMemberType),
                                                               rooms::call_member_state_key("@bob:x", "DEV"),
                                                               call_membership("@bob:x", now, {}));
                                                 }},
                                             KeptChange{"direct invite arrives",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // A second request beside the one from the set-up,
                                                          // which has to stay.
                                                          a.pending_invites.push_back(
                                                              direct_invite("!dj:x", "@fay:x"));
                                                          a.put_state("!dj:x", "m.room.member", "@me:x",
                                                                      {{"membership", "invite"}}, "@fay:x");
                                                        }},
                                             KeptChange{"invite declined",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The pending list is emptied and the room touched;
                                                          // the own member event is left as it was.
                                                          a.pending_invites.clear();
                                                          a.touch("!di:x");
                                                        }},
                                             KeptChange{"invite accepted",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The same room goes from an incoming request to a
                                                          // direct chat with the person who invited.
                                                          a.pending_invites.clear();
                                                          add_direct_chat(a, "!di:x", "@eve:x");
                                                        }},
                                             KeptChange{
                                                 "member picture fetched",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // The picture the third group member's avatar was
                                                   // waiting for.
                                                   state.mxc_thumbnails.put("mxc://x/cat",
                                                                            "data:image/png;base64,CAT");
                                                 }},
                                             KeptChange{"member picture changed",
                                                        [](FakeAccount& a, state::AppState&, std::uint64_t) {
                                                          // The third group member gets another picture uri,
                                                          // for which nothing is cached.
                                                          a.fake_room("!g0:x").members[2].avatar_url =
                                                              "mxc://x/cat2";
                                                          a.touch("!g0:x");
                                                        }},
                                             KeptChange{
                                                 "profile renamed",
                                                 [](FakeAccount&, state::AppState& state, std::uint64_t) {
                                                   // The name shows in the users and wherever the
                                                   // direct chat names its partner.
                                                   state.profiles["@bob:x"].name = "Bobby";
                                                 }},
                                             KeptChange{"presence changed",
                                                        [](FakeAccount&, state::AppState&, std::uint64_t) {},
                                                        {},
                                                        1,
                                                        [](PeopleFacts& people) {
                                                          // Both people change: one goes away with a status
                                                          // text, the other comes online. No room and no state
                                                          // is written.
                                                          people.presence = {
                                                              {"@ann:x", {"unavailable", "chess", 9, false}},
                                                              {"@bob:x", {"online", std::nullopt, 3, true}}};
                                                        }},
                                             KeptChange{"presence of someone new",
                                                        [](FakeAccount&, state::AppState&, std::uint64_t) {},
                                                        {},
                                                        1,
                                                        [](PeopleFacts& people) {
                                                          // The third person had no entry and is known from
                                                          // the group alone; the first two are unchanged.
                                                          people.presence = {
                                                              {"@ann:x", {"online", std::nullopt, 5, true}},
                                                              {"@bob:x", {"offline", {}, 3, false}},
                                                              {"@cat:x", {"online", "dnd", 1, true}}};
                                                        }}),
                         testing::CaseName{});

// A room whose members could not be read is read again by the next build, changed or not.
TEST_F(SnapshotBuildTest, AFailedMemberReadIsNotKept) {
  // The failure is switched on before the first build and off before the second.
  sign_in();
  FakeRoom& space = account_->add_room("!s:x", "m.space", "S");
  space.members = {{"@me:x"}, {"@ann:x", "Ann"}};
  space.member_read_fails = true;
  const json failed = built();
  // The build goes through although the read failed: the server is listed with no members and the
  // person is not in the users.
  EXPECT_EQ(failed["servers"][0]["members"], 0);
  EXPECT_FALSE(failed["users"].contains("@ann:x"));
  // The room is not touched, so its revision says it has not changed. If the failed read had been
  // kept as an empty list, the second build would still count 0.
  space.member_read_fails = false;
  const json read = built();
  EXPECT_EQ(read["servers"][0]["members"], 2);
  EXPECT_EQ(read["users"]["@ann:x"]["name"], "Ann");
}

TEST_F(SnapshotBuildTest, AStoreReadNeverWaitsForTheStateLock) {
  // The account answers its listings only while the state lock is free.
  class LockProbe final : public AccountSource {
   public:
    // Passes calls on to a fake account that holds the rooms.
    LockProbe(const state::Brelk& brelk, std::shared_ptr<FakeAccount> inner)
        : brelk_(brelk), inner_(std::move(inner)) {}
    // How many of the probed calls found the lock taken. It should stay 0.
    int held = 0;
    std::string own_user_id() const override { return inner_->own_user_id(); }
    std::uint64_t room_revision(const std::string& id) override { return inner_->room_revision(id); }
    std::vector<std::string> joined_rooms() override {
      // The lock taken by the probe is released at the end of this statement, so it does not
      // hinder the build.
      held += brelk_.lock()->try_lock() ? 0 : 1;
      return inner_->joined_rooms();
    }
    std::optional<RoomFacts> room(const std::string& id) override { return inner_->room(id); }
    rooms::StateEvent state_event(const std::string& r, const std::string& t, const std::string& k) override {
      // The state reads and member reads are probed like the listing, so each of these kinds of
      // read is covered.
      held += brelk_.lock()->try_lock() ? 0 : 1;
      return inner_->state_event(r, t, k);
    }
    rooms::StateEvents state_events(const std::string& r, const std::string& t) override {
      return inner_->state_events(r, t);
    }
    Result<std::vector<MemberFacts>> members(const std::string& r,
                                             const std::vector<std::string>& m) override {
      held += brelk_.lock()->try_lock() ? 0 : 1;
      return inner_->members(r, m);
    }
    bool marked_direct(const std::string& r) override { return inner_->marked_direct(r); }
    std::vector<InviteFacts> invites() override { return inner_->invites(); }
    std::string recovery_state() override { return "unknown"; }
    rt::Task<Result<std::string>> fetch_thumbnail(std::string uri, int size) override {
      return inner_->fetch_thumbnail(std::move(uri), size);
    }

   private:
    std::weak_ptr<rt::AsyncMutex<state::AppState>> brelk_;  // the state holds this account
    std::shared_ptr<FakeAccount> inner_;
  };
  account_->add_room("!s:x", "m.space", "S").members = {{"@me:x"}};
  account_->add_room("!t:x", std::nullopt, "T");
  auto probe = std::make_shared<LockProbe>(brelk_, account_);
  // The probe is the account in the state, so the build reaches the rooms through it alone.
  with_state([&](state::AppState& state) { state.account = probe; });
  // Without a finished build a count of 0 would prove nothing.
  ASSERT_TRUE(build());
  EXPECT_EQ(probe->held, 0);
}

// The account signs itself out while it is being read, which is the moment a real sign-out could
// fall into, as the lock is free then.
TEST_F(SnapshotBuildTest, ASignOutDuringTheReadsPublishesNothingOfTheOldAccount) {
  class SignsOutWhileListing final : public FakeAccount {
   public:
    explicit SignsOutWhileListing(const state::Brelk& brelk) : FakeAccount("@old:x"), brelk_(brelk) {}
    // After the sign-out the listing still answers, so the build reads on to the end and has to
    // notice the change by itself in its second hold.
    std::vector<std::string> joined_rooms() override {
      if (auto state = brelk_.lock()->try_lock()) {
        state::sign_out_state(**state);
      }
      return FakeAccount::joined_rooms();
    }

   private:
    std::weak_ptr<rt::AsyncMutex<state::AppState>> brelk_;
  };
  auto leaving = std::make_shared<SignsOutWhileListing>(brelk_);
  with_state([&](state::AppState& state) { state.account = leaving; });
  auto record = build();
  ASSERT_FALSE(record);
  // The same refusal as with nobody signed in, and none of the old account's rooms.
  EXPECT_EQ(record.error().message(), "not logged in");
}

TEST_F(SnapshotBuildTest, MutesStripUnreadAndServersCountOnlyUnmutedChannels) {
  sign_in();
  account_->add_room("!s:x", "m.space", "S");
  account_->add_room("!s2:x", "m.space", "S2");
  // The creation time puts this server second. Without it the ids would decide and "!s2:x" would
  // come first, as "2" sorts before ":".
  account_->put_event("!s2:x", "m.room.create", "", {{"origin_server_ts", 5}});
  account_->add_room("!loud:x", std::nullopt, "loud");
  account_->add_room("!quiet:x", std::nullopt, "quiet");
  // The quiet channel is the only one of the first server and shares the second with the loud one.
  account_->add_child("!s:x", "!quiet:x");
  account_->add_child("!s2:x", "!loud:x");
  account_->add_child("!s2:x", "!quiet:x");
  // The quiet channel is muted for good and the second server set to notify of nothing. Two
  // further rules belong to rooms that are not joined: one whose mute ended long ago and one that
  // sets nothing.
  with_state([&](state::AppState& state) {
    state.unread["!quiet:x"] = {5, 1};
    state.unread["!loud:x"] = {2, 0};
    state.notify_rules["!quiet:x"] = records::Rule{.muted_until = records::kMutedForever};
    state.notify_rules["!s2:x"] = records::Rule{.level = records::Level::nothing, .suppress_everyone = true};
    state.notify_rules["!past:x"] = records::Rule{.muted_until = 1};
    state.notify_rules["!empty:x"] = records::Rule{};
  });
  const json record = built();
  const json quiet = record["channels"]["!s:x"][0];
  // A mute takes away both unread keys of the channel but leaves its mentions.
  EXPECT_FALSE(quiet.contains("unread"));
  EXPECT_FALSE(quiet.contains("unreadCount"));
  EXPECT_EQ(quiet["mentions"], 1);
  EXPECT_EQ(quiet["muted"], true);
  // A mute without an end is written as -1 for the page.
  EXPECT_EQ(quiet["mutedUntil"], -1);
  const json& s = record["servers"][0];
  EXPECT_EQ(s["id"], "!s:x");
  EXPECT_FALSE(s.contains("unread"));  // its only unread channel is muted
  // The mention in the muted channel still counts for the server.
  EXPECT_EQ(s["mentions"], 1);
  const json& s2 = record["servers"][1];
  // The loud channel has 2 unread and is not muted itself; a level of nothing on the server does
  // not hide them.
  EXPECT_EQ(s2["unread"], true);
  EXPECT_EQ(s2["notifyLevel"], "nothing");
  EXPECT_EQ(s2["suppressEveryone"], true);
  EXPECT_EQ(record["channels"]["!s2:x"][0]["notifyLevel"], "nothing");  // inherited from the server
  // The rule that sets nothing is left out, while the ended mute is passed on as stored, even for
  // a room that is not listed.
  EXPECT_EQ(record["notify"]["rules"], (json{{"!past:x", {{"mutedUntil", 1}}},
                                             {"!quiet:x", {{"mutedUntil", -1}}},
                                             {"!s2:x", {{"level", "nothing"}, {"suppressEveryone", true}}}}));
  // What the build left in the state for the notifications, which look up a channel's server
  // between builds.
  with_state([](state::AppState& state) {
    ASSERT_NE(state.room_parents.find("!quiet:x"), nullptr);
    EXPECT_EQ(*state.room_parents.find("!quiet:x"), "!s:x");  // the list whose id sorts last (":" after "2")
    ASSERT_NE(state.room_parents.find("!loud:x"), nullptr);
    EXPECT_EQ(*state.room_parents.find("!loud:x"), "!s2:x");
  });
}

// One setting that shows in two places: in the level of a channel without rules and in the
// record's default.
TEST_F(SnapshotBuildTest, MentionsOnlyChangesTheDefaultLevel) {
  sign_in();
  account_->add_room("!t:x", std::nullopt, "t");
  with_state([](state::AppState& state) { state.prefs.mentions_only = true; });
  const json record = built();
  EXPECT_EQ(record["channels"]["other"][0]["notifyLevel"], "mentions");
  EXPECT_EQ(record["notify"]["default"], "mentions");
}

// Delivery marks belong to the own, undeleted messages. The room is read up to 10, so the message
// at 10 is read and the one at 11 is sent; the largest possible time is sent too and must not wrap
// round.
TEST_F(SnapshotBuildTest, OutboxItemsAndDeliveryMarksJoinTheMessages) {
  sign_in();
  with_state([](state::AppState& state) {
    state.messages["!r:x"] = {
        {.id = "$1", .author = "@me:x", .ts = 10},
        {.id = "$2", .author = "@me:x", .ts = 11},
        {.id = "$3", .author = "@me:x", .ts = std::numeric_limits<std::uint64_t>::max()},
        {.id = "$4", .author = "@me:x", .ts = 1, .deleted = true},
        {.id = "$5", .author = "@ann:x", .ts = 1}};
    state.read_up_to["!r:x"] = 10;
    // A failed message waiting in a room that has no other messages, so the room's list exists for
    // its sake alone.
    state::OutboxItem item;
    item.id = "brelk1";
    item.room = "!new:x";
    item.text = "hi";
    // 3,723 s are 1 h, 2 min and 3 s, of which the page shows hours and minutes.
    item.ts = 3'723'000;  // 01:02
    item.status = state::OutboxStatus::failed;
    item.error = "offline";
    item.reply_to = "$1";
    item.file =
        state::OutboxFile{records::FileMeta{"a.png", 4, "image/png", "image", {{"sticker", true}}}, nullptr};
    // One of four sent, which gives a progress of 0.25.
    item.sent = 1;
    item.total = 4;
    state.outbox.push_back(item);
  });
  const json messages = built()["messages"];
  EXPECT_EQ(messages["!r:x"][0]["status"], "read");
  EXPECT_EQ(messages["!r:x"][1]["status"], "sent");
  EXPECT_EQ(messages["!r:x"][2]["status"], "sent");
  EXPECT_FALSE(messages["!r:x"][3].contains("status"));  // a deleted message shows no delivery
  EXPECT_FALSE(messages["!r:x"][4].contains("status"));
  // The answered message is not in this room's list, so the preview has an empty author and a
  // fixed text in both languages but keeps the id. The file's extra key, sticker, stands beside
  // its fixed ones.
  EXPECT_EQ(
      messages["!new:x"][0],
      (json{{"id", "brelk1"},
            {"author", "@me:x"},
            {"time", "01:02"},
            {"text", "hi"},
            {"ts", 3'723'000},
            {"status", "failed"},
            {"local", true},
            {"replyTo", "$1"},
            {"error", "offline"},
            {"reply",
             {{"author", ""}, {"text", {"Сообщение выше в истории", "An earlier message"}}, {"id", "$1"}}},
            {"file",
             {{"name", "a.png"},
              {"size", ""},
              {"bytes", 4},
              {"kind", "image"},
              {"mime", "image/png"},
              {"progress", 0.25},
              {"sticker", true}}}}));
}

// Covers the shortened parts of a message list: reply previews and the people named under a
// reaction.
TEST_F(SnapshotBuildTest, ReactionsAndReplyPreviews) {
  sign_in();
  with_state([](state::AppState& state) {
    // 150 characters, 10 more than a reply preview shows.
    state.messages["!r:x"] = {{.id = "$1", .author = "@ann:x", .text = std::string(150, 'x')},
                              {.id = "$2", .author = "@me:x", .ts = 1, .reply_to = "$1"}};
    // The same person reacts twice, so the count is 3 while two people are named.
    for (const char* sender : {"@ann:x", "@me:x", "@ann:x"}) {
      state.room_reactions["!r:x"].push_back({"$r", "$1", "👍", sender});
    }
    // Thirty people: the count stays 30, but the list of names stops at 20.
    for (int i = 0; i < 30; ++i) {
      state.room_reactions["!r:x"].push_back({"$r", "$2", "🎉", "@u" + std::to_string(i) + ":x"});
    }
    state.own_status = "dnd";
  });
  const json record = built();
  const json& first = record["messages"]["!r:x"][0];
  EXPECT_EQ(first["reactions"],
            json::array({{{"emoji", "👍"}, {"count", 3}, {"mine", true}, {"who", {"@ann:x", "@me:x"}}}}));
  const json& second = record["messages"]["!r:x"][1];
  EXPECT_EQ(second["reactions"][0]["count"], 30);
  EXPECT_EQ(second["reactions"][0]["who"].size(), 20U);
  // The preview is cut to 140 characters, and its author is the one of the message answered.
  EXPECT_EQ(second["reply"], (json{{"author", "@ann:x"}, {"text", std::string(140, 'x')}, {"id", "$1"}}));
  EXPECT_EQ(record["status"], "dnd");
}

// Counts the lists written over several builds, with two rooms of which one changes.
TEST_F(SnapshotBuildTest, MessageListsOfUnchangedRoomsAreKeptFromOneBuildToTheNext) {
  sign_in();
  with_state([](state::AppState& state) {
    state.messages["!r:x"] = {{.id = "$1", .author = "@ann:x", .text = "**one**", .ts = 1}};
    state.messages["!s:x"] = {{.id = "$2", .author = "@me:x", .text = "two", .ts = 2}};
  });
  const json first = built();
  // One list for each of the two rooms.
  EXPECT_EQ(options_.messages->lists_written(), 2U);
  EXPECT_EQ(built()["messages"], first["messages"]);
  // The second build showed the same messages without writing a list.
  EXPECT_EQ(options_.messages->lists_written(), 2U);

  // A reaction is kept apart from the messages, but it has to make its room's list stale all the
  // same.
  with_state([](state::AppState& state) {
    state.room_reactions["!r:x"].push_back({"$r", "$1", "👍", "@me:x"});
  });
  const json reacted = built();
  // Only the room with the reaction is written again, 2 + 1.
  EXPECT_EQ(options_.messages->lists_written(), 3U);
  EXPECT_EQ(reacted["messages"]["!r:x"][0]["reactions"][0]["emoji"], "👍");
  EXPECT_EQ(reacted["messages"]["!s:x"], first["messages"]["!s:x"]);

  // Signed out: nothing is kept for the next account.
  with_state([](state::AppState& state) { state.account.reset(); });
  EXPECT_FALSE(build());
  sign_in();
  built();
  // 3 lists so far and 2 more, although the rooms' messages did not change during the sign-out.
  EXPECT_EQ(options_.messages->lists_written(), 5U);  // both rooms written anew
}

// Comparing with NaN is false both ways, which breaks the strict order a sort relies on, so the
// favourites need an order that places such values.
TEST_F(SnapshotBuildTest, RoomMarksOrderFavouritesStrictlyEvenWithNaN) {
  sign_in();
  for (const char* id : {"!n1:x", "!c:x", "!half:x", "!tenth:x", "!none:x", "!three:x", "!n0:x", "!low:x"}) {
    // All but one of the rooms are favourites, and that one must be missing from the list.
    account_->add_room(id, std::nullopt, id).facts.favourite = std::string(id) != "!low:x";
  }
  FakeAccount& a = *account_;
  a.add_room("!arch:x", std::nullopt, "a").facts.low_priority = true;
  // The entry that is not text is skipped and the two ids around it are kept.
  a.put_state("!c:x", "m.room.pinned_events", "", {{"pinned", {"$p1", 2, "$p2"}}});
  // An emptied pin list counts as no pins, so the room has no key among them.
  a.put_state("!none:x", "m.room.pinned_events", "", {{"pinned", json::array()}});
  with_state([](state::AppState& state) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Orders inside and beyond the range from 0 to 1, two that are not numbers and one room with
    // no order at all.
    state.favourite_order = {{"!half:x", 0.5}, {"!tenth:x", 0.1}, {"!three:x", 3.0},
                             {"!n1:x", nan},   {"!n0:x", nan},    {"!c:x", 2.0}};
    state.marked_unread["!c:x"] = "$e";
  });
  json record = built();
  // First 0.1 and 0.5, then the rooms with 2.0, none and 3.0, and last the two with NaN, which
  // follow their ids: n0 before n1.
  EXPECT_EQ(record["favs"], (json{"!tenth:x", "!half:x", "!c:x", "!none:x", "!three:x", "!n0:x", "!n1:x"}));
  EXPECT_EQ(record["archived"], (json{"!arch:x"}));
  EXPECT_EQ(record["pins"], (json{{"!c:x", {"$p1", "$p2"}}}));
  EXPECT_EQ(record["unreadFrom"], (json{{"!c:x", "$e"}}));
  EXPECT_FALSE(record.contains("cleared"));
  // The key is left out while nothing has been cleared and appears with the first entry.
  with_state([](state::AppState& state) { state.cleared_at["!c:x"] = 99; });
  record = built();
  EXPECT_EQ(record["cleared"], (json{{"!c:x", 99}}));
}

// The picture as the page gets it. Its 2 by 2 pixels are small enough to be passed on unchanged,
// so the exact url can be compared.
const std::string kTinyGifUrl =
    "data:image/gif;base64," + base64::encode_padded(base64::as_bytes(picture::testing::gif_of(2, 2)));

TEST_F(SnapshotBuildTest, ProfilesGiveNamesAndAvatarsFetchedOnce) {
  sign_in();
  FakeAccount& a = *account_;
  // The first room gives one person a blank name with a picture and another a padded name without
  // a picture.
  a.add_room("!s:x", "m.space", "S").members = {
      {"@me:x"}, {"@ann:x", "  ", "mxc://x/ann"}, {"@bob:x", " Bob ", std::nullopt}, {"@dan:x"}};
  FakeRoom& t = a.add_room("!t:x", std::nullopt, "T");
  // The second room disagrees with the first for two people, adds one who is in no server, and
  // names one whom the first left without a name.
  t.members = {{"@ann:x", "Ann", "mxc://x/other"},
               {"@bob:x", "B2", "mxc://x/ann"},
               {"@cat:x", "Cat", "mxc://x/cat"},
               {"@dan:x", "Dan", std::nullopt}};
  t.invited = {"@dan:x"};
  // Two people end up with this same uri, so a single fetch has to serve both.
  a.thumbnails["mxc://x/ann"] = picture::testing::gif_of(2, 2);
  int requests = 0;
  options_.fetch_executor = io_.get_executor();
  options_.request_update = [&] { ++requests; };
  json users = built()["users"];
  EXPECT_EQ(users["@ann:x"]["name"], "ann");  // the first name found is blank: the stub's stays
  // The picture comes from the first room that has one. The uri is written at once and the picture
  // itself follows in a later record.
  EXPECT_EQ(users["@ann:x"]["avatarMxc"], "mxc://x/ann");
  EXPECT_FALSE(users["@ann:x"].contains("avatar"));
  EXPECT_EQ(users["@bob:x"]["name"], " Bob ");
  // The name and the picture are searched for separately: the name is the first room's, with its
  // spaces, and the picture is the second room's.
  EXPECT_EQ(users["@bob:x"]["avatarMxc"], "mxc://x/ann");
  EXPECT_FALSE(users.contains("@cat:x"));     // only users the snapshot already lists
  EXPECT_EQ(users["@dan:x"]["name"], "Dan");  // an invited member counts too
  // Fetches are spawned by the build but run only now, so the first record could not have had the
  // picture.
  rt::testing::run_ready(io_);
  EXPECT_EQ(a.thumbnail_fetches, 1);
  // The stored picture asks for one more publish, which is how the page gets to see it.
  EXPECT_EQ(requests, 1);
  users = built()["users"];
  rt::testing::run_ready(io_);
  EXPECT_EQ(users["@ann:x"]["avatar"], kTinyGifUrl);
  EXPECT_EQ(users["@bob:x"]["avatar"], kTinyGifUrl);
  // The second build found the picture in the cache and spawned nothing.
  EXPECT_EQ(a.thumbnail_fetches, 1);
}

// The server decides what a thumbnail is: one declaring a gigapixel is refused without being decoded,
// one larger than the page draws is scaled down.
TEST_F(SnapshotBuildTest, AvatarPicturesAreCheckedAndScaledBeforeTheSnapshotTakesThem) {
  // Three pictures: one very large, one that merely states a very large size, and one of 300 by
  // 200 that is sound but bigger than needed.
  sign_in();
  FakeAccount& a = *account_;
  a.add_room("!s:x", "m.space", "S").members = {{"@me:x"},
                                                {"@ann:x", "Ann", "mxc://x/huge"},
                                                {"@bob:x", "Bob", "mxc://x/claims"},
                                                {"@cat:x", "Cat", "mxc://x/large"}};
  a.thumbnails = {{"mxc://x/huge", picture::testing::gif_of(16384, 16384)},
                  {"mxc://x/claims", picture::testing::jpeg_claiming(16384, 16384)},
                  {"mxc://x/large", picture::testing::saved(300, 200, "png")}};
  options_.fetch_executor = io_.get_executor();
  built();
  rt::testing::run_ready(io_);
  EXPECT_EQ(a.thumbnail_fetches, 3);
  const json users = built()["users"];
  // Both oversized pictures leave their people without an avatar, while the third person's still
  // arrives.
  EXPECT_FALSE(users["@ann:x"].contains("avatar"));
  EXPECT_FALSE(users["@bob:x"].contains("avatar"));
  const std::string url = users["@cat:x"]["avatar"].get<std::string>();
  const std::string prefix = "data:image/png;base64,";
  ASSERT_TRUE(url.starts_with(prefix)) << url.substr(0, 40);
  auto bytes = base64::decode(url.substr(prefix.size()));
  ASSERT_TRUE(bytes);
  // The limit of 1000 is far above the result, so this call just measures the picture and does not
  // shrink it again.
  auto shown = picture::fit_picture(std::string(bytes->begin(), bytes->end()), 1000);
  ASSERT_TRUE(shown) << shown.error().chain_text();
  // 300 by 200 scaled to a width of 96 gives a height of 200 * 96 / 300 = 64, so the proportions
  // are kept.
  EXPECT_EQ((std::pair{shown->width, shown->height}), (std::pair{96, 64}));
  // The clock has not moved, so the wait after the two refusals is not over.
  rt::testing::run_ready(io_);
  EXPECT_EQ(a.thumbnail_fetches, 3) << "a refused picture waits out the back-off like a failed fetch";
}

// Whose picture is fetched: a member's avatar or a server's, which the builds keep.
struct PictureOwner {
  // Printed for a failure and used as the test's name.
  const char* what;
  // Puts a picture uri on the owner through the account, as a server would report it.
  std::function<void(FakeAccount&, const std::string& mxc)> add;
  json::json_pointer shown;  // where the record shows the picture
};

// Keeps the framework from printing the struct's bytes.
void PrintTo(const PictureOwner& owner, std::ostream* out) {
  *out << owner.what;
}

// Runs the same fetch story for both owners, since members' pictures and servers' pictures take
// different ways through a build.
class PictureFetchTest : public SnapshotBuildTest, public ::testing::WithParamInterface<PictureOwner> {};

// A failed fetch is not repeated by every build, but tried again after a back-off that grows with each
// failure; a running fetch is never doubled.
TEST_P(PictureFetchTest, AFailedThumbnailFetchIsTriedAgainLaterWithAGrowingBackOff) {
  using namespace std::chrono_literals;
  sign_in();
  // The fake has no picture under this uri, so the fetch fails until one is added.
  GetParam().add(*account_, "mxc://x/broken");
  options_.fetch_executor = io_.get_executor();
  // Advances the clock, builds, lets the spawned fetch run and returns the fetches made so far,
  // not just those of this step.
  auto fetches_after = [&](std::chrono::milliseconds wait) {
    clock_.advance(wait);
    built();
    rt::testing::run_ready(io_);
    return account_->thumbnail_fetches;
  };
  // The first failure happens at 0 s, so the next try is due at 30 s.
  EXPECT_EQ(fetches_after(0ms), 1);
  // One millisecond short of it, the build must not ask again.
  EXPECT_EQ(fetches_after(29'999ms), 1);
  // The second failure, at 30 s, doubles the wait, so the third try is due at 90 s.
  EXPECT_EQ(fetches_after(1ms), 2) << "tried again 30 s after the failure";
  EXPECT_EQ(fetches_after(59'999ms), 2);
  EXPECT_EQ(fetches_after(1ms), 3) << "then after 60 s";

  // From here the fetch can succeed, but the third failure's wait of 120 s still has to pass: the
  // fourth try falls at 210 s.
  account_->thumbnails["mxc://x/broken"] = picture::testing::gif_of(2, 2);
  EXPECT_EQ(fetches_after(120'000ms), 4);
  // A further build is needed to see it, since the fourth fetch ran after its own build had
  // finished.
  EXPECT_EQ(built()[GetParam().shown], kTinyGifUrl);
  // An hour later the count is the same, so success ends the tries.
  EXPECT_EQ(fetches_after(3'600'000ms), 4) << "a cached picture is not fetched again";
}

// The pointer tells where the record shows the picture for each owner.
INSTANTIATE_TEST_SUITE_P(
    EachOwner, PictureFetchTest,
    ::testing::Values(PictureOwner{"member",
                                   [](FakeAccount& a, const std::string& mxc) {
                                     a.add_room("!s:x", "m.space", "S").members = {{"@ann:x", "Ann", mxc}};
                                   },
                                   json::json_pointer("/users/@ann:x/avatar")},
                      PictureOwner{"server",
                                   [](FakeAccount& a, const std::string& mxc) {
                                     a.add_room("!s:x", "m.space", "S");
                                     // The avatar of a server is a state event of its space, where
                                     // a member's comes with the member list.
                                     a.put_state("!s:x", "m.room.avatar", "", {{"url", mxc}});
                                   },
                                   json::json_pointer("/servers/0/avatar")}),
    [](const ::testing::TestParamInfo<PictureOwner>& param_info) {
      // The labels are single words, so they can be used as test names unchanged.
      return std::string(param_info.param.what);
    });

// A server's pictures are looked up again only once the server's keys or the cache changed.
TEST_F(SnapshotBuildTest, KeptServerPicturesAreLookedUpAgainOnlyAfterAChange) {
  // No fetch executor is set, so pictures arrive only when the test puts them into the cache.
  sign_in();
  account_->add_room("!s:x", "m.space", "S");
  account_->add_room("!s2:x", "m.space", "S2");
  account_->put_state("!s:x", "m.room.avatar", "", {{"url", "mxc://x/s"}});
  // Refers to the counter inside the kept servers, so it follows each build.
  const KeptServerPictures& pictures = options_.servers->pictures();
  built();
  // Both servers are looked up the first time, the one without a picture too.
  EXPECT_EQ(pictures.looked_up(), 2U);
  built();
  EXPECT_EQ(pictures.looked_up(), 2U) << "nothing changed";
  // The topic changes this server's keys and none of its pictures; it is looked up again all the
  // same, because its keys were made anew.
  account_->put_state("!s2:x", "m.room.topic", "", {{"topic", "new"}});
  built();
  EXPECT_EQ(pictures.looked_up(), 3U) << "the server whose keys changed";
  // The uri the first server had asked for in vain.
  with_state(
      [](state::AppState& state) { state.mxc_thumbnails.put("mxc://x/s", "data:image/png;base64,S"); });
  EXPECT_EQ(built()["servers"][1]["avatar"], "data:image/png;base64,S");  // "!s2:x" sorts first
  EXPECT_EQ(pictures.looked_up(), 4U) << "only the server that looks the picture up";
  // A picture neither server names, so the cache changes and both stay as they were.
  with_state(
      [](state::AppState& state) { state.mxc_thumbnails.put("mxc://x/u", "data:image/png;base64,U"); });
  built();
  EXPECT_EQ(pictures.looked_up(), 4U) << "no server looks that picture up";
}

// A build that keeps a server's pictures shares them with the last build rather than copying them.
TEST_F(SnapshotBuildTest, KeptServerPicturesAreSharedByTheBuildsThatKeepThem) {
  // Compares pointers between two builds, which the JSON record cannot show.
  sign_in();
  account_->add_room("!s:x", "m.space", "S");
  account_->put_state("!s:x", "m.room.avatar", "", {{"url", "mxc://x/s"}});
  with_state(
      [](state::AppState& state) { state.mxc_thumbnails.put("mxc://x/s", "data:image/png;base64,S"); });
  // Set here because these builds are run directly, to get at the entries themselves.
  options_.clock = &clock_;
  options_.gate_user = "@brelk-gate:x";
  // A refused build or one without servers gives an empty entry, which the check for a null
  // pointer below then catches.
  const auto server_of_a_build = [&] {
    auto built = rt::testing::run_to_end(io_, build_snapshot(brelk_, options_));
    EXPECT_TRUE(built && *built);
    return built && *built && !(*built)->servers.empty() ? (*built)->servers[0] : ServerEntry{};
  };
  const ServerEntry first = server_of_a_build();
  // A write that concerns no server, so the second build is not simply a repetition of the first.
  account_->add_room("!r:x", std::nullopt, "elsewhere");
  const ServerEntry second = server_of_a_build();
  // Needed first, as two null pointers would be equal as well.
  ASSERT_NE(first.pictures, nullptr);
  EXPECT_EQ(second.pictures, first.pictures);
  EXPECT_EQ(*server_field(second, "avatar"), "data:image/png;base64,S");
  // The picture is found through the shared part when a field is asked for, so a kept server costs
  // no copy of its pictures.
  EXPECT_FALSE(second.own.contains("avatar")) << "the picture is not copied into the server's own keys";
}

TEST_F(SnapshotBuildTest, ServerStickerAndEmojiPicturesComeFromTheOneCacheFetchedOncePerUri) {
  sign_in();
  FakeAccount& a = *account_;
  // The member and the server use the same picture.
  a.add_room("!s:x", "m.space", "S").members = {{"@me:x"}, {"@ann:x", "Ann", "mxc://x/shared"}};
  a.put_state("!s:x", "m.room.avatar", "", {{"url", "mxc://x/shared"}});
  // One sticker picture listed twice, so with the emoji there are five uses of three uris.
  a.put_state("!s:x", "org.zorv.brelk.stickers", "",
              {{"list", {{{"mxc", "mxc://x/st"}}, {{"mxc", "mxc://x/st"}}}}});
  a.put_state("!s:x", "org.zorv.brelk.emoji", "", {{"list", {{{"name", "wave"}, {"mxc", "mxc://x/png"}}}}});
  a.thumbnails = {{"mxc://x/shared", picture::testing::gif_of(2, 2)},
                  {"mxc://x/st", picture::testing::webp(2, 2)},
                  {"mxc://x/png", picture::testing::saved(2, 2, "png")}};
  options_.fetch_executor = io_.get_executor();
  // Nothing has been fetched yet, so the entries are there without their pictures.
  const json first = built()["servers"][0];
  EXPECT_FALSE(first.contains("avatar"));
  EXPECT_FALSE(first["stickers"][0].contains("url"));
  built();  // while the fetches have not run: no second fetch
  rt::testing::run_ready(io_);
  // One fetch for each uri, however many uses and builds asked for it.
  EXPECT_EQ(a.thumbnail_fetches, 3);
  const json second = built()["servers"][0];
  EXPECT_EQ(second["avatarMxc"], "mxc://x/shared");
  EXPECT_EQ(second["avatar"], kTinyGifUrl);
  // Both stickers show the one fetched picture.
  EXPECT_EQ(second["stickers"][1]["url"], second["stickers"][0]["url"]);
  // Each small picture keeps its own format, so the url's type differs with the source.
  EXPECT_TRUE(second["stickers"][0]["url"].get<std::string>().starts_with("data:image/webp;base64,"));
  EXPECT_TRUE(second["emoji"][0]["url"].get<std::string>().starts_with("data:image/png;base64,"));
  rt::testing::run_ready(io_);
  // Everything is cached by now, so the second record has spawned no fetch.
  EXPECT_EQ(a.thumbnail_fetches, 3);
}

TEST_F(SnapshotBuildTest, InvitesFromAServerInviterHideTheirChannelInvites) {
  sign_in();
  // The first two come from the same person, one to a space and one to a channel. The third is a
  // direct chat from that person, and the fourth has neither a name nor an inviter.
  account_->pending_invites = {{"!space:x", "Club", "@ann:x", "Ann", true, false},
                               {"!chan:x", "chan", "@ann:x", "Ann", false, false},
                               {"!dm:x", std::nullopt, "@ann:x", std::nullopt, false, true},
                               {"!other:x", "", std::nullopt, std::nullopt, false, false}};
  // The inviter's own join in the direct chat, set as an event because the room is not joined.
  account_->put_event("!dm:x", "m.room.member", "@ann:x",
                      {{"state_key", "@ann:x"}, {"content", {{"membership", "join"}}}});
  // The channel's invitation is hidden, as the same person invites to the space. The one with an
  // empty name is listed as "Empty Room", with null for the inviter.
  const json record = built();
  EXPECT_EQ(record["invites"], json::parse(R"([
    {"room_id":"!space:x","name":"Club","inviter":"@ann:x","inviter_name":"Ann","is_space":true,"is_direct":false},
    {"room_id":"!other:x","name":"Empty Room","inviter":null,"inviter_name":null,"is_space":false,"is_direct":false}
  ])"));
  // The direct chat's invitation is the people view's: among the incoming requests.
  EXPECT_EQ(record["friends"]["incoming"], json::parse(R"([
    {"userId":"@ann:x","roomId":"!dm:x","invite":true,"chat":true,"ts":0}
  ])"));
}

}  // namespace
}  // namespace brelk::snapshot
