/*
 * Exercises the account's stores on disk: hand-built sync answers go in through apply_sync, and
 * the tests check what the state, event and media stores answer. Many tests close the stores and
 * open the same folder again, so that an answer has to come from the files and not from memory.
 * Others close them to reach the files below through Database or EventIdIndex, plant damage, an
 * old layout or a clashing hash, and then open the stores over it. The fixture owns the folder and
 * clears it around each test. The last tests put a real client and a homeserver double in front of
 * the same stores.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/env/env.h"
#include "base/log/test_temp_dir.h"
#include "platform/matrix/store/account_stores.h"
#include "platform/matrix/store/event_id_hash.h"
#include "platform/matrix/store/event_id_index.h"
#include "testing/homeserver/server.h"

namespace brelk::matrix::store {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using log::testing_support::read_file;

// With no id given, the id is made from type and key: "m.room.name" with an empty key becomes
// "$m.room.name". Two events for the same type and key then share an id, which matters in a
// timeline, where the event store keeps an id once; pass an id such as "$n2" when both must count.
json state_event(std::string type, std::string key, json content, std::string id = "") {
  return {{"type", type},
          {"state_key", key},
          {"content", content},
          {"sender", "@a:x"},
          {"event_id", id.empty() ? "$" + type + key : id}};
}

// Leaves out state_key, which is what sets a plain timeline message apart from a state event.
json message(std::string id, std::string body) {
  return {{"type", "m.room.message"}, {"event_id", id}, {"sender", "@a:x"}, {"content", {{"body", body}}}};
}

// Builds an answer with one joined room. A bare {} for state or timeline arrives as a json null
// and not as an empty array, so many tests also depend on the stores taking a null "events" as no
// events.
json joined_sync(const std::string& next, const std::string& room, json state, json timeline,
                 json extra = {}) {
  json room_entry = {{"state", {{"events", state}}}, {"timeline", {{"events", timeline}}}};
  // The extras land inside the room's own object, and one named "state" or "timeline" would
  // replace what was just built. Account-wide data has to be added by the caller to the returned
  // answer. The default extra is null, over which items() yields nothing.
  for (const auto& [key, value] : extra.items())
    room_entry[key] = value;
  // nlohmann's lists become an object when every element is a pair that starts with a string; the
  // extra braces around room and room_entry make such a list of one pair, with the room id as its
  // key.
  return {{"next_batch", next}, {"rooms", {{"join", {{room, room_entry}}}}}};
}

// Gives a test a folder that no other process uses at the same time, as its name holds the process
// id as well as the test's name.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("brelk-store-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that never reached TearDown may have left under the same name. A folder
    // that does not exist is no error here, and opening the stores creates it.
    fs::remove_all(folder_);
  }
  // Runs after the test body has returned, so the stores held in its local variables are already
  // closed when their files are deleted.
  void TearDown() override { fs::remove_all(folder_); }

  // A failed open is recorded with its whole error chain and comes back as null, because a fatal
  // assertion cannot be used in a function that returns a value. Tests that expect the open to
  // fail call AccountStores::open themselves.
  std::unique_ptr<AccountStores> open(std::string_view passphrase = "correct horse") {
    auto stores = AccountStores::open(folder_, passphrase);
    EXPECT_TRUE(stores) << stores.error().chain_text();
    return stores ? std::move(*stores) : nullptr;
  }

  // Tests that go below the stores find state.db, events.db and media.db in here by name.
  fs::path folder_;
};

TEST_F(StoreTest, ReopeningKeepsRoomsStateMembersAccountDataAndToken) {
  {
    // The inner scope closes these stores before the second open, so the checks after it are
    // answered from the files.
    auto stores = open();
    json response = joined_sync(
        "s10", "!r:x",
        {state_event("m.room.name", "", {{"name", "Plans"}}),
         state_event("m.room.member", "@a:x", {{"membership", "join"}, {"displayname", "Ann"}}),
         state_event("m.room.member", "@b:x", {{"membership", "invite"}})},
        {message("$m1", "hi")},
        {{"summary", {{"m.joined_member_count", 1}}},
         {"account_data",
          {{"events", {{{"type", "m.tag"}, {"content", {{"tags", {{"m.favourite", json::object()}}}}}}}}}}});
    // The account-wide m.direct sits beside "rooms", while the m.tag above belongs to the room's
    // entry. The reads at the end tell the two apart by whether a room is passed.
    response["account_data"] = {{"events", {{{"type", "m.direct"}, {"content", {{"@b:x", {"!r:x"}}}}}}}};
    ASSERT_TRUE(stores->apply_sync(response));
  }
  auto stores = open();
  EXPECT_EQ(stores->since_token().value(), "s10");
  auto rooms = stores->state().rooms("join");
  ASSERT_TRUE(rooms);
  ASSERT_EQ(rooms->size(), 1u);
  EXPECT_EQ((*(*rooms)[0].info)["summary"]["m.joined_member_count"], 1);
  auto name = stores->state().state_event("!r:x", "m.room.name", "");
  // The outer value tells whether the read worked and the inner pointer whether there is such an
  // event; both must hold before the double dereference below.
  ASSERT_TRUE(name && *name);
  EXPECT_EQ((**name)["content"]["name"], "Plans");
  auto joined = stores->state().members("!r:x", {"join"});
  ASSERT_TRUE(joined);
  // The answer held one joined and one invited member, so the filter leaves 1 here while the read
  // without a filter gives 2.
  ASSERT_EQ(joined->size(), 1u);
  EXPECT_EQ((*joined)[0].display_name, "Ann");
  EXPECT_EQ(stores->state().members("!r:x").value().size(), 2u);
  EXPECT_TRUE(stores->state().account_data("m.direct").value().has_value());
  EXPECT_TRUE(stores->state().account_data("m.tag", "!r:x").value().has_value());
  EXPECT_EQ(stores->events().event("$m1").value().value()["content"]["body"], "hi");
}

// Reads are kept in memory between syncs: every later write must show in the next read.
TEST_F(StoreTest, ReadsFollowLaterSyncsAndForgetting) {
  auto stores = open();
  auto& state = stores->state();
  ASSERT_TRUE(stores->apply_sync(
      joined_sync("s1", "!r:x",
                  {state_event("m.room.name", "", {{"name", "Old"}}),
                   state_event("m.space.child", "!c2:x", {{"via", {"x"}}}),
                   state_event("m.room.member", "@b:x", {{"membership", "join"}, {"displayname", "Bea"}})},
                  {}, {{"summary", {{"m.joined_member_count", 1}}}})));
  // Every kind of read is made once before the next write, and so is one for a topic that does not
  // exist yet. An answer remembered too long, found or not found, would then show up in the checks
  // after the later syncs.
  ASSERT_EQ(state.state_event("!r:x", "m.room.name", "").value()->at("content")["name"], "Old");
  ASSERT_EQ(state.state_events("!r:x", "m.space.child").value().size(), 1u);
  ASSERT_EQ(state.members("!r:x").value().size(), 1u);
  ASSERT_EQ(state.rooms("join").value().size(), 1u);
  EXPECT_FALSE(state.state_event("!r:x", "m.room.topic", "").value() != nullptr);

  // Uses both ways for state to arrive: the topic and second child come in the state section, the
  // name and memberships in the timeline. The timeline events carry ids of their own, so that the
  // new name is not taken for the event already known as "$m.room.name".
  ASSERT_TRUE(
      stores->apply_sync(joined_sync("s2", "!r:x",
                                     {state_event("m.room.topic", "", {{"topic", "New topic"}}),
                                      state_event("m.space.child", "!c1:x", {{"via", {"x"}}})},
                                     {state_event("m.room.name", "", {{"name", "New"}}, "$n2"),
                                      state_event("m.room.member", "@a:x", {{"membership", "invite"}}, "$a2"),
                                      state_event("m.room.member", "@b:x", {{"membership", "leave"}}, "$b2")},
                                     {{"summary", {{"m.joined_member_count", 0}}}})));
  // This room is first heard of as one that was left and has no state at all. It still counts as a
  // room, which is why rooms() gives 2 further down and rooms("leave") gives 1.
  json leave = {{"next_batch", "s3"},
                {"rooms", {{"leave", {{"!r2:x", {{"timeline", {{"events", json::array()}}}}}}}}}};
  ASSERT_TRUE(stores->apply_sync(leave));

  EXPECT_EQ(state.state_event("!r:x", "m.room.name", "").value()->at("content")["name"], "New");
  EXPECT_EQ(state.state_event("!r:x", "m.room.topic", "").value()->at("content")["topic"], "New topic");
  auto children = state.state_events("!r:x", "m.space.child").value();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ((*children[0])["state_key"], "!c1:x");  // in state-key order, as stored
  // Leaving changes a member's row and does not remove it: @b:x is still listed, now with "leave",
  // and drops out only under the "join" filter.
  auto members = state.members("!r:x").value();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].user_id, "@a:x");
  EXPECT_EQ(members[0].membership, "invite");
  EXPECT_EQ(members[1].membership, "leave");
  EXPECT_TRUE(state.members("!r:x", {"join"}).value().empty());
  EXPECT_EQ((*state.room("!r:x").value().value().info)["summary"]["m.joined_member_count"], 0);
  EXPECT_EQ(state.rooms().value().size(), 2u);
  EXPECT_EQ(state.rooms("leave").value().size(), 1u);

  // By now the room's reads have been answered from the store several times, so forgetting has to
  // clear what is remembered as well as the rows. The other room must survive it, hence 1 room at
  // the end.
  ASSERT_TRUE(state.forget_room("!r:x"));
  EXPECT_FALSE(state.room("!r:x").value().has_value());
  EXPECT_FALSE(state.state_event("!r:x", "m.room.name", "").value() != nullptr);
  EXPECT_TRUE(state.members("!r:x").value().empty());
  EXPECT_EQ(state.rooms().value().size(), 1u);
}

// Account data is kept in memory once read: later syncs and forgetting must show in the next read.
TEST_F(StoreTest, AccountDataReadsFollowLaterSyncsAndForgetting) {
  auto stores = open();
  auto& state = stores->state();
  ASSERT_TRUE(stores->apply_sync(joined_sync("s1", "!r:x", {}, {})));
  // Both reads miss on purpose, so that "not there" is what may be remembered when the next sync
  // writes these two entries.
  EXPECT_FALSE(state.account_data("m.tag", "!r:x").value().has_value());
  EXPECT_FALSE(state.account_data("m.direct").value().has_value());

  json response = joined_sync(
      "s2", "!r:x", {}, {},
      {{"account_data", {{"events", {{{"type", "m.tag"}, {"content", {{"tags", {{"u.work", 1}}}}}}}}}}});
  response["account_data"] = {{"events", {{{"type", "m.direct"}, {"content", {{"@b:x", {"!r:x"}}}}}}}};
  ASSERT_TRUE(stores->apply_sync(response));
  EXPECT_EQ(state.account_data("m.tag", "!r:x").value().value()["tags"]["u.work"], 1);
  EXPECT_EQ(state.account_data("m.direct").value().value()["@b:x"][0], "!r:x");

  // Forgetting takes the room's own tags with it but leaves m.direct alone, although its content
  // names the room: that entry belongs to the account.
  ASSERT_TRUE(state.forget_room("!r:x"));
  EXPECT_FALSE(state.account_data("m.tag", "!r:x").value().has_value());
  EXPECT_TRUE(state.account_data("m.direct").value().has_value());
  // Opened beside the stores still in use. This second set has read nothing yet, so it shows that
  // the removal reached the file and not just the first set's memory.
  auto reopened = open();
  EXPECT_FALSE(reopened->state().account_data("m.tag", "!r:x").value().has_value());
  EXPECT_EQ(reopened->state().account_data("m.direct").value().value()["@b:x"][0], "!r:x");
}

// The state a first sync gives a room is kept as written; every read of it answers what a reopened
// store reads from the file.
TEST_F(StoreTest, ANewRoomsStateReadsTheSameBeforeAndAfterReopening) {
  // User and membership are both part of the id, so @a:x joining ("$m@a:xjoin") and leaving
  // ("$m@a:xleave") are two events and not one sent twice.
  auto member = [](std::string user, std::string membership) {
    return state_event("m.room.member", user, {{"membership", membership}}, "$m" + user + membership);
  };
  const json state = {state_event("m.room.name", "", {{"name", "First"}}, "$n1"),
                      state_event("m.room.topic", "", {{"topic", "T"}}), member("@a:x", "join")};
  // The timeline follows the state, so its later values must win: the name ends as "Second" and
  // @a:x ends as "leave", although the state section said "First" and "join".
  const json timeline = {message("$t1", "hi"), state_event("m.room.name", "", {{"name", "Second"}}, "$n2"),
                         member("@b:x", "join"), member("@a:x", "leave")};
  auto live = open();
  ASSERT_TRUE(live->apply_sync(joined_sync("s1", "!new:x", state, timeline)));

  // Gathers single events, events by type, members and counts into one json value, so that the
  // live and the reopened store can be compared in one step. The types include m.room.create,
  // which was never sent, so that a missing event is compared too.
  auto read = [](StateStore& store) {
    json seen = json::object();
    for (const char* type : {"m.room.name", "m.room.topic", "m.room.create", "m.room.message"}) {
      auto event = store.state_event("!new:x", type, "");
      // An absent event is written down as a json null, which keeps "not there" in the comparison
      // instead of dereferencing a null pointer.
      seen[type] = event.value() ? *event.value() : json();
      seen[std::string(type) + " all"] = store.state_events("!new:x", type).value().size();
    }
    const auto members = store.members("!new:x").value();
    for (const auto& one : members)
      seen["members"][one.user_id] = one.membership;
    const auto counts = store.member_counts("!new:x").value();
    seen["joined"] = counts.joined;
    seen["invited"] = counts.invited;
    return seen;
  };
  // Has to be taken while the first stores are open. The two checks below pin the expected values,
  // as two stores that were wrong in the same way would still be equal.
  const json before = read(live->state());
  EXPECT_EQ(before["m.room.name"]["content"]["name"], "Second");
  EXPECT_EQ(before["members"], (json{{"@a:x", "leave"}, {"@b:x", "join"}}));
  // Closes the first stores, so that the next open starts with no memory of this room.
  live.reset();
  auto reopened = open();
  EXPECT_EQ(read(reopened->state()), before);
}

// The store keeps a state event's text: its readers share one parsed tree while any of them holds it, and
// once none does and more trees have been parsed since than the store holds, that tree is gone; a read
// after that gives the same event again. So, whether the event was written by a sync or read from the file.
TEST_F(StoreTest, AStateEventsParsedTreeLastsOnlyWhileItIsRead) {
  json state = json::array();
  // The <= makes one event more than the store holds trees for: key "0" is the one watched, and
  // reading the kTreesHeld others afterwards must push it out. With a limit of 4, for example, the
  // keys would run from "0" to "4".
  for (std::size_t i = 0; i <= StateStore::kTreesHeld; ++i) {
    state.push_back(state_event("org.example.kept", std::to_string(i), {{"n", i}}));
  }
  auto stores = open();
  ASSERT_TRUE(stores->apply_sync(joined_sync("s1", "!r:x", state, json::array())));
  // The first round reads events that the sync has just written, the second the same events after
  // reopening, since their text reaches the store by different paths.
  for (const bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "read from the file" : "written by the sync");
    if (reopened) {
      stores.reset();
      stores = open();
    }
    StateStore& store = stores->state();
    SharedEvent first = store.state_event("!r:x", "org.example.kept", "0").value();
    ASSERT_TRUE(first);
    // Comparing shared pointers compares addresses, so this asks for the very same tree and not
    // just for equal content.
    EXPECT_EQ(store.state_event("!r:x", "org.example.kept", "0").value(), first);
    // The key "0" sorts before every other decimal number as text, so front() is the watched
    // event.
    EXPECT_EQ(store.state_events("!r:x", "org.example.kept").value().front(), first);
    // The weak pointer observes the tree without keeping it alive. Once first is reset, nothing in
    // the test holds it, and whether it lives on depends on the store.
    const std::weak_ptr<const json> tree = first;
    first.reset();
    // The returned trees are dropped at once, so these reads do no more than take up the store's
    // places for parsed trees.
    for (std::size_t i = 1; i <= StateStore::kTreesHeld; ++i) {
      EXPECT_TRUE(store.state_event("!r:x", "org.example.kept", std::to_string(i)).value());
    }
    EXPECT_TRUE(tree.expired()) << "the store holds the tree of an event nobody reads";
    const SharedEvent again = store.state_event("!r:x", "org.example.kept", "0").value();
    ASSERT_TRUE(again);
    // Compares content this time: the old tree is gone, and what counts is that the stored text
    // parses to the same event.
    EXPECT_EQ(*again, state[0]);
  }
}

// Account data is read whole on the first miss: a damaged row still fails its own reads alone, and a
// write over it answers again.
TEST_F(StoreTest, ADamagedAccountDataRowFailsOnlyItsOwnReads) {
  json response = joined_sync(
      "s1", "!r:x", {}, {},
      {{"account_data", {{"events", {{{"type", "m.tag"}, {"content", {{"tags", {{"u.work", 1}}}}}}}}}}});
  response["account_data"] = {{"events", {{{"type", "m.direct"}, {"content", {{"@b:x", {"!r:x"}}}}}}}};
  {
    auto stores = open();
    ASSERT_TRUE(stores->apply_sync(response));
  }
  {
    // Opened directly with the fixture's default passphrase, between two scopes: the stores that
    // wrote the row are closed, and this connection is closed before the next stores read it.
    auto raw = Database::open(folder_ / "state.db", "correct horse");
    ASSERT_TRUE(raw) << raw.error().chain_text();
    // A lone brace is not valid JSON, so the row is still there and can be selected, but its
    // content cannot be parsed.
    ASSERT_TRUE(raw->run("UPDATE account_data SET content = '{' WHERE type = 'm.tag'"));
  }
  auto stores = open();
  auto& state = stores->state();
  // The first read asks for a type that was never written. It has to look past the damaged row and
  // still answer "nothing there" and not with an error.
  EXPECT_FALSE(state.account_data("m.marked_unread", "!r:x").value().has_value());
  // Here the result itself is an error, unlike the line above, where the read works and finds
  // nothing.
  EXPECT_FALSE(state.account_data("m.tag", "!r:x"));
  EXPECT_EQ(state.account_data("m.direct").value().value()["@b:x"][0], "!r:x");

  ASSERT_TRUE(stores->apply_sync(joined_sync(
      "s2", "!r:x", {}, {},
      {{"account_data", {{"events", {{{"type", "m.tag"}, {"content", {{"tags", {{"u.home", 2}}}}}}}}}}})));
  auto tags = state.account_data("m.tag", "!r:x");
  ASSERT_TRUE(tags) << tags.error().chain_text();
  EXPECT_EQ(tags->value()["tags"]["u.home"], 2);
}

// A reader keeps what it read of a room while the room's revision stays: every write that can change a
// read of it must move the revision on, and a write elsewhere must not.
TEST_F(StoreTest, ARoomsRevisionMovesOnWithEveryWriteThatCanChangeItsReads) {
  auto stores = open();
  auto& state = stores->state();
  // Both rooms exist before the steps begin, so no step's outcome depends on a room being created
  // by it.
  ASSERT_TRUE(stores->apply_sync(joined_sync("s1", "!r:x", {}, {})));
  ASSERT_TRUE(stores->apply_sync(joined_sync("s2", "!other:x", {}, {})));
  const json direct = {{"next_batch", "s4"},
                       {"account_data", {{"events", {{{"type", "m.direct"}, {"content", json::object()}}}}}}};
  struct Step {
    const char* what;
    // An ASSERT inside such a function leaves just the function: a failed write is recorded, and
    // the loop still checks the revision after it.
    std::function<void()> write;
    // Whether the revision of "!r:x" has to change, whichever room the step writes to.
    bool moves;
  };
  // The steps run in this order on the same stores and build on one another; forgetting the room
  // comes last because it takes away what the others write to.
  const std::vector<Step> steps = {
      {"another room's state",
       [&] {
         ASSERT_TRUE(stores->apply_sync(
             joined_sync("s3", "!other:x", {state_event("m.room.name", "", {{"name", "N"}})}, {})));
       },
       false},
      {"the room's summary",
       [&] {
         ASSERT_TRUE(stores->apply_sync(
             joined_sync("s3", "!r:x", {}, {}, {{"summary", {{"m.joined_member_count", 3}}}})));
       },
       true},
      {"the account's global data", [&] { ASSERT_TRUE(stores->apply_sync(direct)); }, true},
      {"a write rolled back",
       [&] {
         // The answer names just "!other:x", yet "!r:x" has to move on as well: undoing a write is
         // treated as one that may have touched any room.
         ASSERT_FALSE(state.apply_sync(joined_sync("s5", "!other:x", {}, {}),
                                       []() -> Result<void> { return fail("no"); }));
       },
       true},
      {"forgetting the room", [&] { ASSERT_TRUE(state.forget_room("!r:x")); }, true},
  };
  for (const Step& step : steps) {
    const std::uint64_t before = state.revision("!r:x");
    step.write();
    // Asks only for a different number, as a reader does when it compares the revision it
    // remembered with the present one.
    EXPECT_EQ(state.revision("!r:x") != before, step.moves) << step.what;
  }
}

// A reader that asks what was written since its last answer learns every room whose revision moved on,
// each once, and nothing of rooms left alone; a write that may change any room says so instead.
TEST_F(StoreTest, WhatWasWrittenSinceAPointNamesTheRoomsWhoseRevisionMovedOn) {
  auto stores = open();
  auto& state = stores->state();
  ASSERT_TRUE(stores->apply_sync(joined_sync("s1", "!a:x", {}, {})));
  ASSERT_TRUE(stores->apply_sync(joined_sync("s2", "!b:x", {}, {})));
  // Passed as joined_sync's extra, so these tags go into the room's entry; the m.direct below
  // stands at the top of its answer and belongs to the account.
  const json tag = {
      {"account_data", {{"events", {{{"type", "m.tag"}, {"content", {{"tags", json::object()}}}}}}}}};
  const json direct = {{"next_batch", "s4"},
                       {"account_data", {{"events", {{{"type", "m.direct"}, {"content", json::object()}}}}}}};
  const json invite = {
      {"next_batch", "s5"},
      {"rooms",
       {{"invite",
         {{"!i:x",
           {{"invite_state", {{"events", {state_event("m.room.name", "", {{"name", "Come"}})}}}}}}}}}}};
  const json leave = {{"next_batch", "s6"},
                      {"rooms", {{"leave", {{"!b:x", {{"timeline", {{"events", json::array()}}}}}}}}}};
  // For a write that may change any room, everything is true and rooms stays empty; otherwise
  // rooms lists the expected ids in sorted order.
  struct Step {
    const char* what;
    std::function<void()> write;
    bool everything;
    std::vector<std::string> rooms;
  };
  const std::vector<Step> steps = {
      {"nothing", [] {}, false, {}},
      {"a room's state",
       [&] {
         ASSERT_TRUE(stores->apply_sync(
             joined_sync("s3", "!a:x", {state_event("m.room.name", "", {{"name", "N"}})}, {})));
       },
       false,
       {"!a:x"}},
      {"one room twice, then another",
       [&] {
         // The room written first is written again after the other one: it must be named once, and
         // not once for each write.
         ASSERT_TRUE(stores->apply_sync(joined_sync("s3", "!b:x", {}, {})));
         ASSERT_TRUE(stores->apply_sync(joined_sync("s3", "!a:x", {}, {})));
         ASSERT_TRUE(stores->apply_sync(joined_sync("s3", "!b:x", {}, {})));
       },
       false,
       {"!a:x", "!b:x"}},
      {"a room's tags",
       [&] { ASSERT_TRUE(stores->apply_sync(joined_sync("s3", "!a:x", {}, {}, tag))); },
       false,
       {"!a:x"}},
      {"an invite", [&] { ASSERT_TRUE(stores->apply_sync(invite)); }, false, {"!i:x"}},
      {"leaving a room", [&] { ASSERT_TRUE(stores->apply_sync(leave)); }, false, {"!b:x"}},
      {"forgetting a room", [&] { ASSERT_TRUE(state.forget_room("!b:x")); }, false, {"!b:x"}},
      {"the account's m.direct", [&] { ASSERT_TRUE(stores->apply_sync(direct)); }, true, {}},
      {"a write rolled back",
       [&] {
         // A failing callback makes the state store undo the write. The answer is then
         // "everything", although the sync named one room.
         ASSERT_FALSE(state.apply_sync(joined_sync("s7", "!a:x", {}, {}),
                                       []() -> Result<void> { return fail("no"); }));
       },
       true,
       {}},
  };
  for (const Step& step : steps) {
    // Asking from 0 serves to learn the present point; the rooms it reports are ignored. Each step
    // is measured from its own point, so that earlier steps do not leak into its answer.
    const std::uint64_t point = state.written_since(0).now;
    step.write();
    const WrittenSince written = state.written_since(point);
    EXPECT_EQ(written.everything, step.everything) << step.what;
    std::vector<std::string> rooms = written.rooms;
    // Sorted because the order in which the rooms are reported is not part of what is checked.
    std::ranges::sort(rooms);
    EXPECT_EQ(rooms, step.rooms) << step.what;
    for (const std::string room : {"!a:x", "!b:x", "!i:x"}) {
      // Ties the two interfaces together, as revisions and points can be compared with each other:
      // a room's revision lies past the point exactly when the room is named or everything may
      // have changed. Rooms the step left alone are checked as well.
      EXPECT_EQ(state.revision(room) > point, written.everything || std::ranges::count(rooms, room) == 1)
          << step.what << ": " << room;
    }
    // Asking again from the point just returned must give nothing, or a reader that goes from
    // point to point would see a write twice.
    const WrittenSince again = state.written_since(written.now);
    EXPECT_FALSE(again.everything) << step.what;
    EXPECT_TRUE(again.rooms.empty()) << step.what;
  }
}

// The state (with the token) waits for the timelines: when they fail, none of the state is kept.
TEST_F(StoreTest, StateIsRolledBackWhenWhatItWaitsForFails) {
  auto stores = open();
  auto& state = stores->state();
  ASSERT_TRUE(stores->apply_sync(
      joined_sync("s1", "!r:x", {state_event("m.room.name", "", {{"name", "Old"}})}, {message("$1", "a")})));
  ASSERT_EQ(state.members("!r:x").value().size(), 0u);  // read once, so remembered from here on

  // Applied twice below, first with a callback that fails and then with one that succeeds, so that
  // the second try also shows the first left nothing in its way.
  const json later = joined_sync("s2", "!r:x",
                                 {state_event("m.room.name", "", {{"name", "New"}}),
                                  state_event("m.room.member", "@b:x", {{"membership", "join"}})},
                                 {});
  int asked = 0;
  // Calls the state store on its own, with this callback in the place of the timelines' write. Its
  // error must come back as the error of the sync.
  auto applied = state.apply_sync(later, [&]() -> Result<void> {
    ++asked;
    return fail("the timelines could not be written");
  });
  ASSERT_FALSE(applied);
  EXPECT_THAT(applied.error().message(), HasSubstr("timelines"));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(state.since_token().value(), "s1");
  EXPECT_EQ(state.state_event("!r:x", "m.room.name", "").value()->at("content")["name"], "Old");
  // The empty member list was read before the failed sync, so neither the file nor what is
  // remembered may have taken up @b:x.
  EXPECT_TRUE(state.members("!r:x").value().empty());

  ASSERT_TRUE(state.apply_sync(later, [&]() -> Result<void> { return {}; }));
  EXPECT_EQ(state.since_token().value(), "s2");
  EXPECT_EQ(state.state_event("!r:x", "m.room.name", "").value()->at("content")["name"], "New");
  EXPECT_EQ(state.members("!r:x").value().size(), 1u);
}

TEST_F(StoreTest, WrongPassphraseIsAClearErrorAndChangesNothing) {
  {
    auto stores = open("right");
    ASSERT_TRUE(
        stores->apply_sync(joined_sync("s5", "!r:x", {state_event("m.room.name", "", {{"name", "N"}})}, {})));
  }
  // Read once the stores are closed. Comparing the whole file afterwards catches any byte that an
  // open with the wrong passphrase might write, even where the content would still read the same.
  const std::string before = read_file(folder_ / "state.db");
  ASSERT_FALSE(before.empty());

  auto wrong = AccountStores::open(folder_, "wrong");
  ASSERT_FALSE(wrong);
  EXPECT_THAT(wrong.error().message(), HasSubstr("wrong passphrase"));
  EXPECT_EQ(read_file(folder_ / "state.db"), before);
  // SQLite keeps a write-ahead log in a file with this ending, so its absence shows that the
  // refused open left no such log beside the events.
  EXPECT_FALSE(fs::exists(folder_ / "events.db-wal"));

  // The right passphrase must still work after the refused attempt and find the token stored
  // before it.
  auto right = open("right");
  EXPECT_EQ(right->since_token().value(), "s5");
}

TEST_F(StoreTest, AMissingFileBesideTheStateIsMadeAgainOnlyUnderTheRightPassphrase) {
  for (const char* missing : {"events.db", "media.db"}) {
    {
      auto stores = open("right");
      ASSERT_TRUE(stores->apply_sync(joined_sync("s7", "!r:x", {}, {})));
    }
    // The stores are closed by now, so this removes one file from a complete set; the successful
    // open at the end of the round makes the set complete again for the next.
    fs::remove(folder_ / missing);
    // The wrong passphrase is tried while the file is missing. Were the file created before
    // state.db had been checked, it would lie there under a passphrase that the other files do not
    // share.
    EXPECT_FALSE(AccountStores::open(folder_, "wrong")) << missing;
    EXPECT_FALSE(fs::exists(folder_ / missing)) << missing;
    auto right = open("right");
    EXPECT_EQ(right->since_token().value(), "s7") << missing;
    EXPECT_TRUE(fs::exists(folder_ / missing)) << missing;
  }
}

TEST_F(StoreTest, EmptyPassphraseIsRefused) {
  auto stores = AccountStores::open(folder_, "");
  ASSERT_FALSE(stores);
  EXPECT_THAT(stores.error().message(), HasSubstr("needs a passphrase"));
}

TEST_F(StoreTest, NotAStoreFileIsNotOverwritten) {
  fs::create_directories(folder_);
  {
    // Written in a scope of its own so that the bytes are flushed and the file closed before the
    // stores look at it.
    std::ofstream out(folder_ / "state.db", std::ios::binary);
    out << std::string(4096, 'x');
  }
  auto stores = AccountStores::open(folder_, "pw");
  ASSERT_FALSE(stores);
  // The refusal alone is not enough: the foreign file must keep its length and every byte.
  EXPECT_EQ(read_file(folder_ / "state.db"), std::string(4096, 'x'));
}

TEST_F(StoreTest, StoreFilesAreEncrypted) {
  {
    auto stores = open();
    ASSERT_TRUE(stores->apply_sync(joined_sync("s1", "!r:x", {}, {message("$m", "very secret words")})));
  }
  for (const char* name : {"state.db", "events.db"}) {
    const std::string bytes = read_file(folder_ / name);
    // An unencrypted SQLite file begins with this text, so its absence shows that even the header
    // is not stored in the clear.
    EXPECT_EQ(bytes.find("SQLite format"), std::string::npos) << name;
    EXPECT_EQ(bytes.find("very secret"), std::string::npos) << name;
  }
}

TEST_F(StoreTest, InviteStrippedStateGivesWayToFullStateOnJoin) {
  auto stores = open();
  // Written out by hand because the events of an invite carry no event_id, while state_event would
  // add one.
  json invite = {{"next_batch", "s1"},
                 {"rooms",
                  {{"invite",
                    {{"!r:x",
                      {{"invite_state",
                        {{"events",
                          {{{"type", "m.room.name"},
                            {"state_key", ""},
                            {"sender", "@a:x"},
                            {"content", {{"name", "Secret"}}}}}}}}}}}}}}};
  ASSERT_TRUE(stores->apply_sync(invite));
  EXPECT_EQ(stores->state().room("!r:x").value()->membership, "invite");
  // Stripped state from the invite is kept apart from full state: it can be read when asked for by
  // its form, and the plain read below does not find it.
  EXPECT_TRUE(stores->state().state_event("!r:x", "m.room.name", "", StateForm::stripped).value() != nullptr);
  EXPECT_FALSE(stores->state().state_event("!r:x", "m.room.name", "").value() != nullptr);

  ASSERT_TRUE(stores->apply_sync(
      joined_sync("s2", "!r:x", {state_event("m.room.name", "", {{"name", "Secret"}})}, {})));
  EXPECT_EQ(stores->state().room("!r:x").value()->membership, "join");
  // The content is the same before and after, so the form is what tells the two copies apart: the
  // join must remove the stripped one and not merely add the full one beside it.
  EXPECT_FALSE(stores->state().state_event("!r:x", "m.room.name", "", StateForm::stripped).value() !=
               nullptr);
  EXPECT_TRUE(stores->state().state_event("!r:x", "m.room.name", "").value() != nullptr);
}

TEST_F(StoreTest, SummaryFieldsMergeAcrossSyncs) {
  auto stores = open();
  ASSERT_TRUE(stores->apply_sync(joined_sync(
      "s1", "!r:x", {}, {}, {{"summary", {{"m.joined_member_count", 3}, {"m.heroes", {"@b:x"}}}}})));
  // Sends the member count alone, as a server may leave out summary fields that did not change.
  // The heroes from the first sync must stay, while the count goes from 3 to 4.
  ASSERT_TRUE(
      stores->apply_sync(joined_sync("s2", "!r:x", {}, {}, {{"summary", {{"m.joined_member_count", 4}}}})));
  // Copies the json out, since the room it hangs on is a temporary that is gone at the end of this
  // statement.
  auto info = *stores->state().room("!r:x").value()->info;
  EXPECT_EQ(info["summary"]["m.joined_member_count"], 4);
  EXPECT_EQ(info["summary"]["m.heroes"], json{"@b:x"});
}

TEST_F(StoreTest, OddIdentifiersAreDataNotSql) {
  auto stores = open();
  // The quote would end a text literal if the id were pasted into a statement, and the rest would
  // run as SQL. The state key below tries the same with a condition that holds for every row.
  const std::string room = "!'); DROP TABLE state; --:x";
  ASSERT_TRUE(stores->apply_sync(
      joined_sync("s1", room, {state_event("m.room.name", "' OR 1=1 --", {{"name", "q"}})}, {})));
  EXPECT_TRUE(stores->state().state_event(room, "m.room.name", "' OR 1=1 --").value() != nullptr);
  EXPECT_FALSE(stores->state().state_event(room, "m.room.name", "").value() != nullptr);
  // The room table still answers with its one room, and the reads above matched the odd key
  // exactly and nothing else.
  EXPECT_EQ(stores->state().rooms().value().size(), 1u);
}

TEST_F(StoreTest, EventCacheKeepsOrderAndBlanksRedactedEvents) {
  auto stores = open();
  ASSERT_TRUE(stores->apply_sync(
      joined_sync("s1", "!r:x", {}, {message("$1", "a"), message("$2", "b"), message("$3", "c")})));
  // Names its target both at the top and inside the content, the two places where a redaction may
  // carry it.
  json redaction = {{"type", "m.room.redaction"},
                    {"event_id", "$4"},
                    {"sender", "@a:x"},
                    {"redacts", "$2"},
                    {"content", {{"redacts", "$2"}}}};
  ASSERT_TRUE(stores->apply_sync(joined_sync("s2", "!r:x", {}, {redaction})));
  // Four events are stored by now and three are asked for, so "$1" falls away and the answer runs
  // from oldest to newest: "$2", "$3", "$4".
  auto latest = stores->events().latest("!r:x", 3);
  ASSERT_TRUE(latest);
  ASSERT_EQ(latest->size(), 3u);
  EXPECT_EQ((*latest)[0]["event_id"], "$2");
  EXPECT_TRUE((*latest)[0]["content"].empty());
  EXPECT_EQ((*latest)[2]["event_id"], "$4");
}

TEST_F(StoreTest, ALargeSyncKeepsEveryRoomsOrderRedactionsInPlaceAndEachEventOnce) {
  auto stores = open();
  // More events than one write takes, in two rooms; a redaction part-way blanks an earlier event of the
  // same answer; an event sent twice is kept once, where it first came.
  json first = json::array();
  for (int n = 0; n < 600; ++n)
    first.push_back(message("$a" + std::to_string(n), "a" + std::to_string(n)));
  const json cut = {{"type", "m.room.redaction"},
                    {"event_id", "$cut"},
                    {"sender", "@a:x"},
                    {"content", {{"redacts", "$a70"}}}};
  // Placed so that "$a99" stays at index 99, the redaction takes 100 and "$a100" moves to 101. Its
  // target "$a70" came earlier in the same answer.
  first.insert(first.begin() + 100, cut);
  first.push_back(message("$a3", "again"));
  json second = json::array();
  for (int n = 0; n < 70; ++n)
    second.push_back(message("$b" + std::to_string(n), "b"));
  json response = joined_sync("s1", "!a:x", {}, first);
  // joined_sync builds a single room, so the second one is added to its answer by hand.
  response["rooms"]["join"]["!b:x"] = {{"timeline", {{"events", second}}}};
  ASSERT_TRUE(stores->apply_sync(response));

  auto a = stores->events().latest("!a:x", 1000);
  ASSERT_TRUE(a) << a.error().chain_text();
  // 600 messages and the redaction make 601; the second "$a3" adds nothing.
  ASSERT_EQ(a->size(), 601u);
  for (std::size_t n = 0; n < a->size(); ++n) {
    // Behind the redaction each message sits one place later: index 99 holds "$a99", 100 holds
    // "$cut" and 101 holds "$a100".
    const std::string expected = n == 100 ? "$cut" : "$a" + std::to_string(n < 100 ? n : n - 1);
    ASSERT_EQ((*a)[n]["event_id"], expected) << n;
  }
  // The text from the first time stays; the repeat carried "again".
  EXPECT_EQ((*a)[3]["content"]["body"], "a3");
  EXPECT_TRUE((*a)[70]["content"].empty());
  EXPECT_EQ((*a)[70]["unsigned"]["redacted_because"]["event_id"], "$cut");
  // The neighbour of the blanked event keeps its content, so the redaction hit one event and not
  // the group it was written with.
  EXPECT_EQ((*a)[71]["content"]["body"], "a71");
  auto b = stores->events().latest("!b:x", 500);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->size(), 70u);
  EXPECT_EQ(b->back()["event_id"], "$b69");
  EXPECT_EQ(stores->events().event("$b0").value().value()["event_id"], "$b0");
}

// An event without an id gives an empty string, so it shows up in the comparison instead of
// throwing.
std::vector<std::string> ids_of(const std::vector<json>& events) {
  std::vector<std::string> ids;
  for (const auto& event : events)
    ids.push_back(event.value("event_id", ""));
  return ids;
}

TEST_F(StoreTest, AnEventSentAgainInALaterAnswerIsKeptOnceWhereItFirstCame) {
  auto stores = open();
  ASSERT_TRUE(
      stores->apply_sync(joined_sync("s1", "!r:x", {}, {message("$1", "one"), message("$2", "two")})));
  ASSERT_TRUE(
      stores->apply_sync(joined_sync("s2", "!r:x", {}, {message("$2", "again"), message("$3", "c")})));
  // The same answer once more, as after a crash before its token was kept.
  ASSERT_TRUE(
      stores->apply_sync(joined_sync("s1", "!r:x", {}, {message("$1", "one"), message("$2", "two")})));
  auto latest = stores->events().latest("!r:x", 10);
  ASSERT_TRUE(latest) << latest.error().chain_text();
  EXPECT_THAT(ids_of(*latest), ElementsAre("$1", "$2", "$3"));
  // The second sync brought "$2" again with another body; what was stored first has to win.
  EXPECT_EQ(stores->events().event("$2").value().value()["content"]["body"], "two");
}

// A key the event cache's file keeps in its meta table.
std::string event_cache_key(Database& file, const char* name) {
  auto rows = file.query("SELECT value FROM meta WHERE key = ?", {std::string_view(name)});
  EXPECT_TRUE(rows && rows->size() == 1u) << name;
  // Checks again because the expectation above does not end the function: a failed query or a
  // missing key gives an empty string instead of reading a row that is not there.
  return rows && rows->size() == 1u ? (*rows)[0][0].value_or("") : "";
}

// The index lies in a file of its own, but the key to open it is kept in the meta table of
// events.db, so that file has to be opened first, under the fixture's default passphrase. Failures
// are recorded and come back as null.
std::unique_ptr<EventIdIndex> open_event_index(const fs::path& folder) {
  auto file = Database::open(folder / "events.db", "correct horse");
  EXPECT_TRUE(file) << file.error().chain_text();
  if (!file)
    return nullptr;
  auto index =
      EventIdIndex::open(event_id_index_file(folder / "events.db"), event_cache_key(*file, "id_index_key"));
  EXPECT_TRUE(index) << index.error().chain_text();
  return index ? std::move(*index) : nullptr;
}

TEST_F(StoreTest, AnIdWhoseHashAnotherIdHoldsIsKeptFoundAndRedactedOnItsOwn) {
  // The stores are a temporary here and close at the end of the statement, before the same files
  // are opened directly below.
  ASSERT_TRUE(open()->apply_sync(joined_sync("s1", "!r:x", {}, {message("$first", "a")})));
  {
    // A stored event that holds the hash "$second" will have (a row no real id could make: "$holder" is
    // not found by its own id, so it is checked through the room's timeline).
    auto file = Database::open(folder_ / "events.db", "correct horse");
    ASSERT_TRUE(file) << file.error().chain_text();
    // Hashes depend on a key kept in the file, so the clash with "$second" can be worked out only
    // with the key this cache already has.
    auto hash = EventIdHash::with_key(event_cache_key(*file, "id_hash_key"));
    ASSERT_TRUE(hash) << hash.error().chain_text();
    ASSERT_TRUE(file->run("INSERT INTO events(seq, event_id, room_id, event) VALUES(?, ?, ?, ?)",
                          {std::int64_t{2}, std::string_view("$holder"), std::string_view("!r:x"),
                           std::string_view(message("$holder", "h").dump())}));
    auto index = open_event_index(folder_);
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->begin());
    // Files the hash of "$second" under row 2, which is the row of "$holder": whoever looks up
    // "$second" by hash meets another id first and has to compare the ids themselves.
    const EventIdIndex::Entry entry{(*hash)("$second"), 2};
    ASSERT_TRUE(index->add(std::span(&entry, 1)));
    // States that the index reaches up to row 2, the last event in the table. An index that lags
    // behind the events or runs ahead of them is made again on opening, and the planted entry
    // would be lost.
    ASSERT_TRUE(index->commit(2));
  }
  auto stores = open();
  // The clashing id comes twice in one answer and once more in the next, so it must be recognised
  // both among events just written and among those stored before.
  ASSERT_TRUE(stores->apply_sync(joined_sync(
      "s2", "!r:x", {}, {message("$second", "b"), message("$third", "c"), message("$second", "b")})));
  ASSERT_TRUE(stores->apply_sync(joined_sync("s3", "!r:x", {}, {message("$second", "b")})));
  auto latest = stores->events().latest("!r:x", 10);
  ASSERT_TRUE(latest) << latest.error().chain_text();
  EXPECT_THAT(ids_of(*latest), ElementsAre("$first", "$holder", "$second", "$third"));
  EXPECT_EQ(stores->events().event("$second").value().value()["content"]["body"], "b");

  const json redaction = {{"type", "m.room.redaction"}, {"event_id", "$cut"}, {"redacts", "$second"}};
  ASSERT_TRUE(stores->apply_sync(joined_sync("s4", "!r:x", {}, {redaction})));
  EXPECT_TRUE(stores->events().event("$second").value().value()["content"].empty());
  latest = stores->events().latest("!r:x", 10);
  ASSERT_TRUE(latest) << latest.error().chain_text();
  // The four events from before and the redaction make 5. "$holder" at index 1 keeps its body,
  // though the redacted "$second" shares its hash.
  ASSERT_EQ(latest->size(), 5u);
  EXPECT_EQ((*latest)[1]["content"]["body"], "h");
  EXPECT_TRUE((*latest)[2]["content"].empty());
}

TEST_F(StoreTest, AnEventCacheOfAnEarlierReleaseKeepsItsEventsInOrderAndFindsThemByHash) {
  // One earlier form of events.db: the statements that create it, and an insert that fits its
  // columns.
  struct Layout {
    const char* name;
    const char* schema;
    const char* insert;
  };
  // Both inserts take id, room and event in the same order, so that one call serves every layout.
  // The second uses the id twice: "$old1" gets a random number and not the hash of its id, so
  // carrying the old column over would not be enough to find it, and "$old2" gets NULL, which a
  // UNIQUE column accepts.
  constexpr const char* kByText = "INSERT INTO events(event_id, room_id, event) VALUES(?, ?, ?)";
  // The ids' hashes in the events' own table; "$old2" as one whose hash another id held.
  constexpr const char* kByHash =
      "INSERT INTO events(id_hash, event_id, room_id, event) "
      "VALUES(CASE WHEN ?1 = '$old2' THEN NULL ELSE random() END, ?1, ?2, ?3)";
  for (const Layout& layout : {Layout{"with each room's index", R"sql(
CREATE TABLE events(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, event_id TEXT NOT NULL UNIQUE, room_id TEXT NOT NULL, event TEXT NOT NULL);
CREATE INDEX events_by_room ON events(room_id, seq);
)sql",
                                      kByText},
                               Layout{"with the ids' text index", R"sql(
CREATE TABLE events(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, event_id TEXT NOT NULL UNIQUE, room_id TEXT NOT NULL, event TEXT NOT NULL);
)sql",
                                      kByText},
                               Layout{"with the ids' hashes beside the events", R"sql(
CREATE TABLE events(
  seq INTEGER PRIMARY KEY, id_hash INTEGER UNIQUE, event_id TEXT NOT NULL, room_id TEXT NOT NULL,
  event TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value BLOB NOT NULL);
INSERT INTO meta(key, value) VALUES('id_hash_key', x'000102030405060708090a0b0c0d0e0f');
PRAGMA user_version = 1;
)sql",
                                      kByHash}}) {
    SCOPED_TRACE(layout.name);
    // The layouts share the fixture's folder, so each must start without the files of the one
    // before.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    {
      auto earlier = Database::open(folder_ / "events.db", "correct horse", layout.schema);
      ASSERT_TRUE(earlier) << earlier.error().chain_text();
      for (const char* id : {"$old1", "$old2"}) {
        // The body is the id itself, so the checks below can tell that each id leads to its own
        // event.
        ASSERT_TRUE(earlier->run(layout.insert, {std::string_view(id), std::string_view("!r:x"),
                                                 std::string_view(message(id, id).dump())}));
      }
    }
    {
      auto stores = open();
      ASSERT_TRUE(stores);
      // Sends an event from the old file again, the one without a hash in the third layout. It
      // must be recognised and keep its old body, while "$new" goes behind the old events.
      ASSERT_TRUE(stores->apply_sync(
          joined_sync("s1", "!r:x", {}, {message("$old2", "again"), message("$new", "b")})));
      auto latest = stores->events().latest("!r:x", 5);
      ASSERT_TRUE(latest) << latest.error().chain_text();
      EXPECT_THAT(ids_of(*latest), ElementsAre("$old1", "$old2", "$new"));
      for (const char* id : {"$old1", "$old2"}) {
        auto found = stores->events().event(id);
        ASSERT_TRUE(found) << found.error().chain_text();
        ASSERT_TRUE(*found) << id;
        EXPECT_EQ((**found)["content"]["body"], id);
      }
    }
    auto file = Database::open(folder_ / "events.db", "correct horse");
    ASSERT_TRUE(file) << file.error().chain_text();
    // The events keep no index beside them and no hash column.
    EXPECT_THAT(
        file->query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'events'").value(),
        ElementsAre());
    auto columns = file->query("PRAGMA table_info('events')");
    ASSERT_TRUE(columns) << columns.error().chain_text();
    std::vector<std::string> names;
    // In a row of table_info the second field is the column's name.
    for (const auto& column : *columns)
      names.push_back(column[1].value_or(""));
    EXPECT_THAT(names, ElementsAre("seq", "event_id", "room_id", "event"));
    // Each layout must end at the same version: the first two never set one and start from
    // SQLite's default of 0, the third starts from 1.
    EXPECT_THAT(file->query("PRAGMA user_version").value(), ElementsAre(ElementsAre("2")));
  }
}

// How the id index can be found when the cache opens, beside its events.
struct IndexMishap {
  const char* name;
  // Runs while the stores are closed and spoils just the index. The events stay whole, which is
  // what makes it possible to build the index again.
  std::function<void(const fs::path& folder)> cause;
};

TEST_F(StoreTest, AnIdIndexThatLagsIsMissingDamagedOrAheadIsMadeAgainFromTheEvents) {
  const auto index_file = [](const fs::path& folder) { return event_id_index_file(folder / "events.db"); };
  // The list's type is spelled out because nested braces with a name and a lambda have no type
  // that the loop could deduce.
  for (const IndexMishap& mishap : std::initializer_list<IndexMishap>{
           {"behind: its last commits lost",
            [](const fs::path& folder) {
              auto index = open_event_index(folder);
              // Empties the index while both events stay in events.db, so it knows less than the
              // events do.
              ASSERT_TRUE(index && index->clear());
            }},
           {"ahead of the events",
            [](const fs::path& folder) {
              auto index = open_event_index(folder);
              ASSERT_TRUE(index && index->begin());
              // Two events are stored, so an index that claims to reach 99 speaks of events that
              // do not exist; believing it could hide later events.
              ASSERT_TRUE(index->commit(99));
            }},
           {"missing", [&](const fs::path& folder) { fs::remove(index_file(folder)); }},
           {"damaged",
            [&](const fs::path& folder) {
              // The stream is a temporary, so the text is flushed and the file closed at the end
              // of the statement, before the stores open again.
              std::ofstream(index_file(folder), std::ios::binary | std::ios::trunc)
                  << std::string(40000, 'x');
            }},
       }) {
    SCOPED_TRACE(mishap.name);
    fs::remove_all(folder_);
    const json first = joined_sync("s1", "!r:x", {}, {message("$1", "one"), message("$2", "two")});
    ASSERT_TRUE(open()->apply_sync(first));
    mishap.cause(folder_);
    auto stores = open();
    ASSERT_TRUE(stores);
    // Finding an old event by its id shows that its entry is there again; the repeated answers
    // below show the same for recognising duplicates.
    EXPECT_EQ(stores->events().event("$2").value().value()["content"]["body"], "two");
    // The same answer again, as after a crash before its token was kept: nothing is kept twice.
    ASSERT_TRUE(stores->apply_sync(first));
    ASSERT_TRUE(
        stores->apply_sync(joined_sync("s2", "!r:x", {}, {message("$2", "again"), message("$3", "c")})));
    auto latest = stores->events().latest("!r:x", 10);
    ASSERT_TRUE(latest) << latest.error().chain_text();
    EXPECT_THAT(ids_of(*latest), ElementsAre("$1", "$2", "$3"));
  }
}

TEST_F(StoreTest, EventsOfALongAnswerAreKeptOnceAcrossItsPartsAndTheAnswersBefore) {
  auto stores = open();
  ASSERT_TRUE(stores->apply_sync(joined_sync("s1", "!r:x", {}, {message("$before", "b")})));
  // More events than one part of an answer commits: each repeated far from where it first came.
  json timeline = json::array();
  // The repeats behind this loop point at the start of the answer, at its middle and at the sync
  // before it, so a check confined to the part being written would miss them.
  for (int n = 0; n < 9000; ++n)
    timeline.push_back(message("$e" + std::to_string(n), "e"));
  timeline.push_back(message("$e0", "again"));
  timeline.push_back(message("$e4500", "again"));
  timeline.push_back(message("$before", "again"));
  timeline.push_back({{"type", "m.room.redaction"}, {"event_id", "$cut"}, {"redacts", "$e10"}});
  ASSERT_TRUE(stores->apply_sync(joined_sync("s2", "!r:x", {}, timeline)));
  auto latest = stores->events().latest("!r:x", 20000);
  ASSERT_TRUE(latest) << latest.error().chain_text();
  // "$before", 9000 messages and the redaction make 9002. Message n therefore sits at index n + 1:
  // "$e0" at 1 and "$e8999" at 9000.
  ASSERT_EQ(latest->size(), 9002u);
  EXPECT_EQ((*latest)[0]["event_id"], "$before");
  EXPECT_EQ((*latest)[1]["event_id"], "$e0");
  EXPECT_EQ((*latest)[9000]["event_id"], "$e8999");
  EXPECT_EQ((*latest)[9001]["event_id"], "$cut");
  EXPECT_EQ(stores->events().event("$e4500").value().value()["content"]["body"], "e");
  // The target came thousands of events before the redaction, so the redaction has to find it
  // among what was already written.
  EXPECT_TRUE(stores->events().event("$e10").value().value()["content"].empty());
}

TEST_F(StoreTest, AStoredSyncLeavesNoPagesOfItsWritesInMemory) {
  auto stores = open();
  // Measured once the checkpointers' own connections are open and their checkpoints over: they are made
  // beside the writes, as late as a loaded machine runs them.
  stores->wait_until_idle();
  // This counter covers the memory SQLite holds in the whole process, so the checks use the growth
  // since this point and not the figure itself.
  const std::int64_t opened = sqlite3_memory_used();
  json timeline = json::array();
  for (int n = 0; n < 2000; ++n)
    timeline.push_back(message("$m" + std::to_string(n), std::string(500, 'm')));
  json members = json::array();
  for (int n = 0; n < 2000; ++n) {
    const std::string user = "@u" + std::to_string(n) + ":x";
    members.push_back(state_event("m.room.member", user, {{"membership", "join"}, {"displayname", user}}));
  }
  ASSERT_TRUE(stores->apply_sync(joined_sync("s1", "!a:x", members, timeline)));
  // Checkpoints may still run beside the write and hold memory of their own, so measuring before
  // they finish would give a figure that depends on timing.
  stores->wait_until_idle();
  // The message bodies alone come to 2000 × 500 = 1,000,000 bytes, while the limit is 524,288, so
  // keeping the written pages in memory would break it.
  EXPECT_LT(sqlite3_memory_used() - opened, 512 * 1024);
  EXPECT_EQ(stores->events().latest("!a:x", 1).value().at(0)["event_id"], "$m1999");
  EXPECT_EQ(stores->state().member_counts("!a:x").value().joined, 2000u);
  stores->wait_until_idle();
  EXPECT_LT(sqlite3_memory_used() - opened, 1024 * 1024);  // read back at the size at rest
}

TEST_F(StoreTest, ARedactionBlanksAnEventWhoseUnsignedPartIsNotAnObjectAndTheSyncGoesOn) {
  auto stores = open();
  json odd = message("$m", "secret");
  // A redacted event gets "redacted_because" inside "unsigned", and a text value has no place for
  // it. The checks at the end expect an object there instead.
  odd["unsigned"] = "odd";
  ASSERT_TRUE(stores->apply_sync(joined_sync("s1", "!r:x", {}, {odd})));
  const json redaction = {{"type", "m.room.redaction"}, {"event_id", "$cut"}, {"redacts", "$m"}};
  auto redacted = stores->apply_sync(joined_sync("s2", "!r:x", {}, {redaction}));
  ASSERT_TRUE(redacted) << redacted.error().chain_text();
  // One more sync after the redaction: an odd event must not leave the store unable to go on, and
  // the token has to reach "s3".
  ASSERT_TRUE(stores->apply_sync(joined_sync("s3", "!r:x", {}, {message("$n", "next")})));
  auto stored = stores->events().event("$m").value().value();
  EXPECT_TRUE(stored["content"].empty());
  EXPECT_EQ(stored["unsigned"]["redacted_because"]["event_id"], "$cut");
  EXPECT_EQ(stores->since_token().value(), "s3");
}

TEST_F(StoreTest, EventsWithMembersOfTheWrongKindAreKeptWithoutStoppingTheSync) {
  auto stores = open();
  // Each odd event is wrong in its own way: @b:x has numbers for membership and name beside a
  // proper avatar, @c:x has a text as its whole content, and the redaction has a number where its
  // target's id belongs but repeats the id in its content.
  ASSERT_TRUE(stores->apply_sync(
      joined_sync("s1", "!r:x",
                  {state_event("m.room.member", "@a:x", {{"membership", "join"}, {"displayname", "A"}}),
                   state_event("m.room.member", "@b:x",
                               {{"membership", 5}, {"displayname", 7}, {"avatar_url", "mxc://x/b"}}),
                   state_event("m.room.member", "@c:x", "x")},
                  {message("$1", "a"),
                   {{"type", "m.room.redaction"},
                    {"event_id", "$2"},
                    {"redacts", 5},
                    {"content", {{"redacts", "$1"}}}}})));
  EXPECT_EQ(stores->state().since_token().value(), "s1");
  auto members = stores->state().members("!r:x");
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 3u);
  EXPECT_EQ((*members)[0].display_name, "A");
  // A field of the wrong kind reads as empty or absent on its own, and the good avatar_url of the
  // same event is still kept.
  EXPECT_EQ((*members)[1].membership, "");
  EXPECT_FALSE((*members)[1].display_name);
  EXPECT_EQ((*members)[1].avatar_url, "mxc://x/b");
  EXPECT_EQ((*members)[2].membership, "");
  auto first = stores->events().event("$1");
  ASSERT_TRUE(first && *first);
  EXPECT_TRUE((**first)["content"].empty());  // redacted through the content's name
}

TEST_F(StoreTest, MediaCacheKeepsBinaryBytes) {
  auto stores = open();
  // The length is passed because the text starts with a zero byte, at which a plain C string would
  // already end. Three escaped bytes and "png" make 6; the last escape stops before "p", which is
  // no hex digit.
  const std::string bytes("\x00\xff\x00png", 6);
  ASSERT_TRUE(stores->media().put("mxc://x/1", {"image/png", bytes}));
  auto cached = stores->media().get("mxc://x/1");
  ASSERT_TRUE(cached && cached->has_value());
  EXPECT_EQ((*cached)->bytes, bytes);
  EXPECT_EQ((*cached)->content_type, "image/png");
  ASSERT_TRUE(stores->media().remove("mxc://x/1"));
  EXPECT_FALSE(stores->media().get("mxc://x/1").value().has_value());
}

// The real client and the homeserver double with stores on disk.
class StoreSyncTest : public StoreTest {
 protected:
  // Runs the task on the pool and blocks the calling thread until it is done, so locals that the
  // task refers to stay alive meanwhile. An exception from the task is thrown again by get(). Call
  // it from the test's own thread, as it would otherwise hold up a thread of the pool.
  template <class T>
  T run(Task<T> task) {
    return asio::co_spawn(pool_, std::move(task), asio::use_future).get();
  }

  // Expects the user to be registered with the password "pw" already. A failed login is recorded,
  // and the client is returned all the same.
  std::unique_ptr<Client> login(const std::string& name) {
    auto client = std::make_unique<Client>(http_, server_.base_url());
    Client::Identifier id;
    id.user = name;
    EXPECT_TRUE(run(client->login_password(id, "pw", "test")));
    return client;
  }

  // Declared first so that it is in force before the server and the client below are built and
  // until both are gone.
  env::ScopedSource no_proxy_{[](std::string_view) { return std::nullopt; }};
  homeserver::Server server_;
  asio::thread_pool pool_{2};
  // Takes its executor from pool_ and so must stay declared after it: members are built in this
  // order and destroyed in reverse, which ends this reference before the pool goes.
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(pool_.get_executor());
};

TEST_F(StoreSyncTest, SyncResumesFromTheStoredTokenAfterARestart) {
  server_.with_world([](homeserver::World& world) {
    world.register_user("alice", "pw");
    world.register_user("bob", "pw");
    return 0;
  });
  auto alice = login("alice");
  auto bob = login("bob");
  auto room = run(alice->create_room(json{{"preset", "public_chat"}, {"name", "Town"}}));
  ASSERT_TRUE(room);
  ASSERT_TRUE(run(bob->join(*room)));
  ASSERT_TRUE(run(bob->send_event(*room, "m.room.message", json{{"body", "before"}})));

  EventHandlers handlers;
  // The handler captures this list by reference and serves both syncers, so it must outlive them
  // and be emptied between the two runs.
  std::vector<std::string> bodies;
  handlers.add(EventKind::timeline, "m.room.message",
               [&](const json& event, const EventContext&) { bodies.push_back(event["content"]["body"]); });
  {
    // Syncer and stores end with this scope; of the first run, the files and the logged-in client
    // remain.
    auto stores = open();
    Syncer syncer(*alice, *stores, handlers);
    ASSERT_TRUE(run(syncer.sync_once({})));
  }
  EXPECT_THAT(bodies, ElementsAre("before"));
  ASSERT_TRUE(run(bob->send_event(*room, "m.room.message", json{{"body", "after"}})));

  bodies.clear();
  auto stores = open();  // a new process would open the same folder
  Syncer syncer(*alice, *stores, handlers);
  // "after" was sent before this call, so the wait of up to a second is just a margin.
  ASSERT_TRUE(run(syncer.sync_once({.timeout = std::chrono::milliseconds(1000)})));
  // Starting without the stored token would bring "before" again, so its absence shows that the
  // sync went on from where the first run stopped.
  EXPECT_THAT(bodies, ElementsAre("after"));
  // The room's name came with the first run's sync, so this read relies on what was stored then.
  EXPECT_EQ(stores->state().state_event(*room, "m.room.name", "").value()->at("content")["name"], "Town");
  EXPECT_EQ(stores->state().members(*room, {"join"}).value().size(), 2u);
}

TEST_F(StoreSyncTest, MediaIsFetchedOnceThenServedFromTheCache) {
  server_.with_world([](homeserver::World& world) {
    world.register_user("alice", "pw");
    return 0;
  });
  auto alice = login("alice");
  auto uri = run(alice->upload("picture bytes", "image/jpeg", std::nullopt));
  ASSERT_TRUE(uri);
  auto stores = open();
  auto first = run(fetch_media(*alice, stores->media(), *uri));
  ASSERT_TRUE(first) << first.error().chain_text();
  EXPECT_EQ(first->bytes, "picture bytes");
  // Same address and same cache as before; the server's log below tells whether this call went out
  // at all.
  auto second = run(fetch_media(*alice, stores->media(), *uri));
  ASSERT_TRUE(second);
  // Counts the download requests the server saw. Two fetches with one download mean that the
  // second was answered from the media store.
  auto downloads = std::ranges::count_if(server_.request_log(), [](const std::string& line) {
    return line.find("/media/download/") != std::string::npos;
  });
  EXPECT_EQ(downloads, 1);
}

}  // namespace
}  // namespace brelk::matrix::store
