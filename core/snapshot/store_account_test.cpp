/*
 * Tests SnapshotAccount and the snapshot build together, against a test homeserver and a real
 * state store on disk. The fixture signs alice in, syncs the demo world once and puts the client
 * and account into the shared state that build_snapshot reads. Tests then change the world in one
 * of two ways: through the homeserver followed by another sync, or by handing a made-up sync
 * answer straight to the store. They build again and check the JSON record.
 */
#include "core/snapshot/store_account.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <filesystem>
#include <future>
#include <set>

#include "base/env/env.h"
#include "base/records/shape.h"
#include "base/text/shown_text.h"
#include "core/rooms/call_members.h"
#include "core/snapshot/build.h"
#include "core/snapshot/page_snapshot.h"
#include "platform/matrix/sync.h"
#include "testing/homeserver/demo_world.h"
#include "testing/homeserver/server.h"

namespace brelk::snapshot {
namespace {

using namespace matrix;         // NOLINT: the client and its stores are the subject
using namespace matrix::store;  // NOLINT
namespace asio = boost::asio;
namespace fs = std::filesystem;

// Bob names a room "renamed".
json renamed_event() {
  // The event replaces the current name because type and empty state key are the same. It carries
  // no room id, so the room is the one under which a test files it in the sync answer.
  return {{"type", "m.room.name"},
          {"state_key", ""},
          {"sender", "@bob:localhost"},
          {"event_id", "$renamed"},
          {"content", {{"name", "renamed"}}}};
}

// The demo community synced into a real state store, then snapshotted.
class SnapshotAccountTest : public ::testing::Test {
 protected:
  // The order matters: the world is seeded before the sign-in, since alice must exist, and the
  // account is made last, since it needs the user id from the session. A failed ASSERT here ends
  // SetUp, and gtest then skips the test's body but still runs TearDown.
  void SetUp() override {
    server_.with_world([](homeserver::World& world) {
      homeserver::seed_demo_world(world, "pw");
      return 0;
    });
    // The process id keeps test processes that run side by side out of each other's folder. Tests
    // within one process share the name, so the folder is emptied before use as well as
    // afterwards.
    folder_ = fs::temp_directory_path() / ("brelk-snapshot-account-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    auto stores = AccountStores::open(folder_, "secret");
    ASSERT_TRUE(stores) << stores.error().chain_text();
    stores_ = std::shared_ptr<AccountStores>(std::move(*stores));
    client_ = std::make_shared<Client>(http_, server_.base_url());
    Client::Identifier id;
    id.user = "alice";
    auto session = run(client_->login_password(id, "pw", "test device"));
    ASSERT_TRUE(session) << session.error().chain_text();
    // No handler is set: the sync is run only for what it writes to the stores.
    EventHandlers handlers;
    Syncer syncer(*client_, *stores_, handlers);
    auto synced = run(syncer.sync_once({}));
    ASSERT_TRUE(synced) << synced.error().chain_text();
    // The fixed recovery answer lets a test see that the callback's value reaches the record.
    account_ =
        std::make_shared<SnapshotAccount>(client_, stores_, session->user_id, [] { return "disabled"; });
    // The lock lasts to the end of SetUp, so no build can be started before that.
    auto state = brelk_->try_lock();
    (*state)->client = client_;
    (*state)->account = account_;
  }
  void TearDown() override {
    {
      // The inner block gives the lock back before the members below are reset.
      auto state = brelk_->try_lock();
      state::sign_out_state(**state);
    }
    // The account holds the stores too, so both references go before the folder with the store's
    // files is removed.
    account_.reset();
    stores_.reset();
    fs::remove_all(folder_);
  }

  template <class T>
  T run(asio::awaitable<T> task) {
    // Runs the task on the pool and blocks the calling thread until it is done; an exception from
    // the task is thrown again by get(). Call it from the test's thread, as a pool thread waiting
    // here could block the very work it waits for.
    return asio::co_spawn(pool_, std::move(task), asio::use_future).get();
  }

  // The record as the page reads it, held to its declaration.
  Result<json> build(snapshot::BuildOptions options) {
    auto built = run(snapshot::build_snapshot(brelk_, std::move(options)));
    if (!built) {
      return fail(built.error());
    }
    json record = snapshot::snapshot_json(*built);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A mismatch marks the test as failed and the record still goes to the
    // caller.
    EXPECT_EQ(records::shape_problems<snapshot::page::Snapshot>(record), std::vector<std::string>{});
    return record;
  }

  // All lookups through this source find nothing, so proxy settings of the machine cannot divert
  // the requests. It is declared before `http_` so that it is in place when the client is made.
  env::ScopedSource no_proxy_{[](std::string_view) { return std::nullopt; }};
  homeserver::Server server_;
  // Declared before `http_`, which takes its executor; members are destroyed in reverse, so the
  // pool outlives the fixture's reference to the client.
  asio::thread_pool pool_{2};
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(pool_.get_executor());
  fs::path folder_;
  std::shared_ptr<AccountStores> stores_;
  std::shared_ptr<Client> client_;
  std::shared_ptr<SnapshotAccount> account_;
  state::Brelk brelk_ = state::make_brelk();
};

TEST_F(SnapshotAccountTest, TheDemoServerAndItsChannelsComeFromTheLocalStoreEvenOffline) {
  server_.stop();  // every read is local: the build does not need the homeserver
  auto record = build(snapshot::BuildOptions{});
  ASSERT_TRUE(record) << record.error().message();
  const json& snap = *record;
  EXPECT_EQ(snap["me"], "@alice:localhost");
  ASSERT_EQ(snap["servers"].size(), 1U);  // the direct chat is hidden, so there is no "other"
  const json& server = snap["servers"][0];
  EXPECT_EQ(server["name"], "Zorv Demo");
  // The first letters of "Zorv" and "Demo", as short_label makes them.
  EXPECT_EQ(server["short"], "ZD");
  EXPECT_EQ(server["members"], 3);
  const std::string server_id = server["id"];
  const json& channels = snap["channels"][server_id];
  ASSERT_EQ(channels.size(), 3U);
  EXPECT_EQ(channels[0]["name"], "general");
  EXPECT_EQ(channels[1]["name"], "random");
  // The voice channel comes after both text channels.
  EXPECT_EQ(channels[2]["name"], "Lounge");
  EXPECT_EQ(channels[2]["kind"], "voice");
  EXPECT_EQ(channels[0]["canSend"], true);
  for (const char* user : {"@alice:localhost", "@bob:localhost", "@carol:localhost"}) {
    EXPECT_TRUE(snap["users"].contains(user)) << user;
  }
  EXPECT_EQ(snap["recovery"], "disabled");
  auto state = brelk_->try_lock();
  ASSERT_TRUE(state);
  // As many as the channels checked above.
  EXPECT_EQ((*state)->room_parents.size(), 3U);
}

// What a broken or hostile server once stored is read leniently: no later snapshot fails on it.
TEST_F(SnapshotAccountTest, StoredStateOfAnyShapeNeverStopsTheSnapshot) {
  auto before = build(snapshot::BuildOptions{});
  ASSERT_TRUE(before) << before.error().message();
  const std::string server_id = (*before)["servers"][0]["id"];
  // The space itself is a target too, since its own state is read for the server's entry and its
  // children.
  std::vector<std::string> rooms = {server_id};
  for (const json& channel : (*before)["channels"][server_id]) {
    rooms.push_back(channel["id"]);
  }
  // Ten events whose contents have wrong types: numbers where text belongs, text or null where an
  // object belongs. They use the state keys of real members and of the rooms' own name, topic and
  // power levels, so they take the place of good state instead of lying beside it.
  const std::vector<json> hostile = {
      {{"type", "m.room.member"}, {"state_key", "@alice:localhost"}, {"content", {{"membership", 5}}}},
      {{"type", "m.room.member"}, {"state_key", "@bob:localhost"}, {"content", "join"}},
      {{"type", "m.room.member"},
       {"state_key", "@carol:localhost"},
       {"content", {{"displayname", 7}, {"avatar_url", json::array()}}}},
      {{"type", "m.room.name"}, {"state_key", ""}, {"content", {{"name", 5}}}},
      {{"type", "m.room.topic"}, {"state_key", ""}, {"content", nullptr}},
      {{"type", "m.room.power_levels"},
       {"state_key", ""},
       {"content", {{"users", 5}, {"events_default", "x"}}}},
      {{"type", "m.room.create"}, {"state_key", ""}, {"content", {{"type", 5}}}},
      {{"type", "m.space.child"},
       {"state_key", "!gone:localhost"},
       {"content", {{"via", "x"}, {"order", 9}}}},
      {{"type", "m.room.avatar"}, {"state_key", ""}, {"content", {{"url", {{"a", 1}}}}}},
      {{"type", "m.room.join_rules"}, {"state_key", ""}, {"content", {{"join_rule", 5}}}},
  };
  json join = json::object();
  for (const auto& room : rooms) {
    json events = json::array();
    // Taken by value, since sender and event id are added for each room and the templates must
    // stay as they are.
    for (json event : hostile) {
      event["sender"] = "@bob:localhost";
      // The count so far and the room id make the id unique: "$odd0" to "$odd9", each followed by
      // the room.
      event["event_id"] = "$odd" + std::to_string(events.size()) + room;
      events.push_back(std::move(event));
    }
    // The member count in the summary is of the wrong type as well.
    join[room] = {{"timeline", {{"events", events}}}, {"summary", {{"m.joined_member_count", "three"}}}};
  }
  // Written straight into the store, so the homeserver has no part in what the events look like.
  ASSERT_TRUE(stores_->apply_sync(json{{"next_batch", "odd"}, {"rooms", {{"join", join}}}}));
  auto after = build(snapshot::BuildOptions{});
  ASSERT_TRUE(after) << after.error().message();
  // The own id was given to the account at sign-in and not read from room state, so it must stand
  // whatever the events replaced.
  EXPECT_EQ((*after)["me"], "@alice:localhost");
}

// The publisher's builds keep what they read; a sync that changes a room shows in the next one.
TEST_F(SnapshotAccountTest, ASyncShowsInTheNextBuildThatKeepsItsReads) {
  // Both builds get copies of this one object and so share what it points to; a fresh BuildOptions
  // for the second would not test kept reads.
  snapshot::BuildOptions options;  // named: see build_snapshot
  auto before = build(options);
  ASSERT_TRUE(before) << before.error().message();
  const std::string server_id = (*before)["servers"][0]["id"];
  const std::string channel_id = (*before)["channels"][server_id][0]["id"];
  const json rename = renamed_event();
  ASSERT_TRUE(stores_->apply_sync(
      json{{"next_batch", "later"},
           {"rooms", {{"join", {{channel_id, {{"timeline", {{"events", {rename}}}}}}}}}}}));
  auto after = build(options);
  ASSERT_TRUE(after) << after.error().message();
  std::vector<std::string> names;
  for (const json& channel : (*after)["channels"][server_id]) {
    names.push_back(channel["name"]);
  }
  // The first channel was "general". As "renamed" it sorts after "random", and the voice channel
  // stays last, so the new name and the new order must both show.
  EXPECT_EQ(names, (std::vector<std::string>{"random", "renamed", "Lounge"}));
}

// Whatever a sync writes, a build that keeps the reads of the rooms the store says were not written shows
// what a build that keeps nothing shows: a room's own state and tags, its leaving, an invitation, and the
// account data that names rooms.
TEST_F(SnapshotAccountTest, EveryKindOfSyncShowsInABuildThatKeepsWhatWasNotWritten) {
  const auto first = build(snapshot::BuildOptions{});
  ASSERT_TRUE(first) << first.error().message();
  const std::string server_id = (*first)["servers"][0]["id"];
  const std::string channel_id = (*first)["channels"][server_id][0]["id"];
  const std::string other_id = (*first)["channels"][server_id][1]["id"];
  const json rename = renamed_event();
  const json favourite = {{"type", "m.tag"}, {"content", {{"tags", {{"m.favourite", json::object()}}}}}};
  const json invite_name = {{"type", "m.room.name"},
                            {"state_key", ""},
                            {"sender", "@bob:localhost"},
                            {"content", {{"name", "Come in"}}}};
  // The type is part of the event id, so the two events of the joined room differ in their ids.
  const auto state_event = [](const char* type, json content) {
    return json{{"type", type},
                {"state_key", ""},
                {"sender", "@bob:localhost"},
                {"event_id", std::string("$joined-") + type},
                {"origin_server_ts", 1},
                {"content", std::move(content)}};
  };
  const json joined_room = {{"state",
                             {{"events",
                               {state_event("m.room.create", {{"room_version", "10"}}),
                                state_event("m.room.name", {{"name", "Joined"}})}}}}};
  // The syncs are applied one after another to the same store, so their order counts: the first
  // channel is renamed before it is left, and the tag and the direct mark both go to the second
  // channel.
  const std::vector<std::pair<const char*, json>> syncs = {
      {"a room's state", {{"rooms", {{"join", {{channel_id, {{"timeline", {{"events", {rename}}}}}}}}}}}},
      {"a room's tags", {{"rooms", {{"join", {{other_id, {{"account_data", {{"events", {favourite}}}}}}}}}}}},
      {"m.direct",
       {{"account_data",
         {{"events", {{{"type", "m.direct"}, {"content", {{"@bob:localhost", {other_id}}}}}}}}}}},
      {"an invitation",
       {{"rooms", {{"invite", {{"!new:localhost", {{"invite_state", {{"events", {invite_name}}}}}}}}}}}},
      {"leaving a room",
       {{"rooms", {{"leave", {{channel_id, {{"timeline", {{"events", json::array()}}}}}}}}}}},
      {"joining a room", {{"rooms", {{"join", {{"!joined:localhost", joined_room}}}}}}},
  };
  snapshot::BuildOptions kept;  // named: see build_snapshot
  // Fills the kept reads once before the first sync, so later builds have something to reuse.
  ASSERT_TRUE(build(kept));
  int batch = 0;
  // The pair is copied, which allows next_batch to be added to a sync from a const list.
  for (auto [what, sync] : syncs) {
    SCOPED_TRACE(what);
    auto before = build(kept);
    ASSERT_TRUE(before);
    // Gives "kind1" to "kind6", a new sync position for each step.
    sync["next_batch"] = "kind" + std::to_string(++batch);
    ASSERT_TRUE(stores_->apply_sync(sync));
    auto after = build(kept);
    // Reads everything anew and serves as the measure for the build that reuses its reads.
    auto fresh = build(snapshot::BuildOptions{});
    ASSERT_TRUE(after && fresh);
    // Each build carries a revision of its own, so records that are otherwise equal would differ
    // in it.
    before->erase("rev");
    after->erase("rev");
    fresh->erase("rev");
    // Without this check, a sync that changed nothing would let the comparison below pass without
    // proving anything.
    EXPECT_NE(*after, *before) << "the sync shows nowhere";
    EXPECT_EQ(*after, *fresh);
  }
}

// Names, topics and display names of a mebibyte of combining marks reach the page cut to what it can show.
TEST_F(SnapshotAccountTest, OutsideTextIsCutToWhatThePageCanShow) {
  auto before = build(snapshot::BuildOptions{});
  ASSERT_TRUE(before) << before.error().message();
  const std::string server_id = (*before)["servers"][0]["id"];
  const std::string channel_id = (*before)["channels"][server_id][0]["id"];
  std::string flood = "x";
  // The mark takes two bytes in UTF-8, so the text is 1 + 2 * 524,289 = 1,048,579 bytes, just over
  // a mebibyte, and all of it stacks on one letter.
  for (int i = 0; i < 524'289; ++i) {
    flood += "\u0301";
  }
  auto state_event = [&](std::string type, std::string key, json content) {
    return json{{"type", std::move(type)},
                {"state_key", std::move(key)},
                {"sender", "@bob:localhost"},
                {"event_id", "$flood" + type + key},
                {"content", std::move(content)}};
  };
  const json channel_events = {
      state_event("m.room.name", "", {{"name", flood}}),
      state_event("m.room.member", "@bob:localhost", {{"membership", "join"}, {"displayname", flood}})};
  const json space_events = {state_event("m.room.name", "", {{"name", flood}}),
                             state_event("m.room.topic", "", {{"topic", flood}})};
  ASSERT_TRUE(stores_->apply_sync(json{{"next_batch", "flood"},
                                       {"rooms",
                                        {{"join",
                                          {{channel_id, {{"timeline", {{"events", channel_events}}}}},
                                           {server_id, {{"timeline", {{"events", space_events}}}}}}}}}}));
  // Built without the fixture's helper, because the size of the written text is needed and not
  // just the parsed record.
  auto built = run(snapshot::build_snapshot(brelk_, snapshot::BuildOptions{}));
  ASSERT_TRUE(built) << built.error().chain_text();
  const std::string text = built->text();
  // A single uncut copy of the flood is more than five times this limit, so one forgotten field is
  // enough to fail.
  EXPECT_LT(text.size(), std::size_t{200'000}) << "the snapshot carries the flood";
  const json snap = json::parse(text);
  const auto shown = [](const json& value) {
    const std::string name = value.get<std::string>();
    // The beginning shows that the text was cut and not dropped. The length is in bytes: two for
    // each scalar allowed in a topic, a bound that is used here for names as well.
    return name.starts_with("x\u0301") && name.size() <= 2 * text::kShownTopic.scalars;
  };
  EXPECT_TRUE(shown(snap["servers"][0]["name"]));
  EXPECT_TRUE(shown(snap["servers"][0]["desc"]));
  // The flooded name may change the channel's place in the list, so either of the first two may be
  // the one.
  EXPECT_TRUE(shown(snap["channels"][server_id][0]["name"]) || shown(snap["channels"][server_id][1]["name"]));
  EXPECT_TRUE(shown(snap["users"]["@bob:localhost"]["name"]));
}

TEST_F(SnapshotAccountTest, BuildsRunningAtOnceEachGetTheWholeRecord) {
  std::vector<std::future<Result<snapshot::Snapshot>>> builds;
  const auto reads = std::make_shared<snapshot::KeptReads>();  // as the publisher shares one
  // Six builds on a pool of two threads, so some must wait or interleave while they share the same
  // kept reads.
  for (int i = 0; i < 6; ++i) {
    snapshot::BuildOptions options;
    options.reads = reads;
    builds.push_back(
        asio::co_spawn(pool_, snapshot::build_snapshot(brelk_, std::move(options)), asio::use_future));
  }
  std::set<std::uint64_t> revisions;
  for (auto& build : builds) {
    // The loop variable hides the fixture's build(), and these builds are already running, so the
    // shape check is repeated below.
    auto built = build.get();
    ASSERT_TRUE(built) << built.error().message();
    const json record = snapshot::snapshot_json(*built);
    EXPECT_EQ(records::shape_problems<snapshot::page::Snapshot>(record), std::vector<std::string>{});
    EXPECT_EQ(record["servers"].size(), 1U);
    // Pins the number of top-level keys: a key added to the record or taken from it must be
    // counted here.
    EXPECT_EQ(record.size(), 26U);
    revisions.insert(record["rev"].get<std::uint64_t>());
  }
  // The set drops duplicates, so its size is six only when all six revisions differ.
  EXPECT_EQ(revisions.size(), builds.size()) << "two records carry one revision";
  // Taking the lock succeeds only if no finished build still holds it.
  EXPECT_TRUE(brelk_->try_lock());
}

TEST_F(SnapshotAccountTest, AnInvitationIsListedWithItsInviter) {
  // Dave is registered after the fixture's sync, so nothing about him is in alice's store yet.
  server_.with_world([](homeserver::World& world) {
    world.register_user("dave", "pw", "dave@example.org");
    return 0;
  });
  auto dave = std::make_shared<Client>(http_, server_.base_url());
  Client::Identifier id;
  id.user = "dave";
  ASSERT_TRUE(run(dave->login_password(id, "pw", "d")));
  // Alice's side learns of the room only as an invitation; she does not join it.
  ASSERT_TRUE(run(dave->create_room(json{{"name", "Dave's den"}, {"invite", {"@alice:localhost"}}})));
  EventHandlers handlers;
  // A new syncer on the fixture's stores brings the invitation in.
  Syncer syncer(*client_, *stores_, handlers);
  ASSERT_TRUE(run(syncer.sync_once({})));
  auto record = build(snapshot::BuildOptions{});
  ASSERT_TRUE(record);
  ASSERT_EQ((*record)["invites"].size(), 1U);
  const json& invite = (*record)["invites"][0];
  EXPECT_EQ(invite["name"], "Dave's den");
  // The invitation names the sender by full user id, not by the name used to sign in.
  EXPECT_EQ(invite["inviter"], "@dave:localhost");
  EXPECT_EQ(invite["is_space"], false);
}

// A member's own call-member state, written through the homeserver, puts them in the voice channel's
// lists with their flags; an emptied membership takes them out again.
TEST_F(SnapshotAccountTest, VoiceChannelsListTheirCallMembersWithTheirFlags) {
  auto before = build(snapshot::BuildOptions{});
  ASSERT_TRUE(before) << before.error().message();
  const std::string server_id = (*before)["servers"][0]["id"];
  const std::string type(rooms::kCallMemberType);
  // The creation type makes this a voice channel, and the public preset lets bob join without an
  // invitation. The power level 0 for the call-member event is needed because state events ask for
  // 50 by default, which an ordinary member does not have.
  auto voice = run(client_->create_room(json{{"name", "Lounge"},
                                             {"preset", "public_chat"},
                                             {"creation_content", {{"type", "org.zorv.brelk.voice"}}},
                                             {"power_level_content_override", {{"events", {{type, 0}}}}}}));
  ASSERT_TRUE(voice) << voice.error().chain_text();
  // Alice links the room into the demo space; the channel is looked for in that server's list
  // below.
  ASSERT_TRUE(run(client_->send_state(server_id, "m.space.child", *voice, json{{"via", {"localhost"}}})));

  auto bob = std::make_shared<Client>(http_, server_.base_url());
  Client::Identifier id;
  id.user = "bob";
  auto bob_session = run(bob->login_password(id, "pw", "bob device"));
  ASSERT_TRUE(bob_session) << bob_session.error().chain_text();
  ASSERT_TRUE(run(bob->join(*voice)));
  // The key names both user and device, so the later empty event replaces this same membership.
  const std::string key = rooms::call_member_state_key(bob_session->user_id, bob_session->device_id);
  auto member_content = [&](bool camera) {
    // Muted and camera are on while live is off, so a mix-up of the flags would show in the three
    // lists. The membership starts now and runs for 900,000 ms, which is 15 minutes, so it does
    // not lapse during the test.
    return json{{"application", "m.call"},
                {"device_id", bob_session->device_id},
                {"created_ts", state::now_ms(std::chrono::system_clock::now())},
                {"expires", 900000},
                {"org.zorv.brelk", {{"muted", true}, {"live", false}, {"camera", camera}, {"joined", 1}}}};
  };
  auto sent = run(bob->send_state(*voice, type, key, member_content(true)));
  ASSERT_TRUE(sent) << sent.error().chain_text();

  // Syncs first, so each call shows what was sent to the homeserver before it.
  auto channel_of = [&]() -> json {
    EventHandlers handlers;
    Syncer syncer(*client_, *stores_, handlers);
    EXPECT_TRUE(run(syncer.sync_once({})));
    auto record = build(snapshot::BuildOptions{});
    EXPECT_TRUE(record);
    for (const json& channel : (*record)["channels"][server_id]) {
      // Found by id, because the demo server already has a channel called "Lounge". The id in the
      // list is the room id with "voice:" in front.
      if (channel["id"] == "voice:" + *voice) {
        return channel;
      }
    }
    // A missing channel comes back as null, and the caller's is_object check then stops the test.
    return nullptr;
  };
  const json in_call = channel_of();
  ASSERT_TRUE(in_call.is_object());
  EXPECT_EQ(in_call["voice"], json::array({"@bob:localhost"}));
  EXPECT_EQ(in_call["voiceMuted"], json::array({"@bob:localhost"}));
  EXPECT_EQ(in_call["voiceCams"], json::array({"@bob:localhost"}));
  EXPECT_EQ(in_call["voiceLive"], json::array());

  // An empty content under the same state key stands for leaving the call; bob remains a member of
  // the room.
  ASSERT_TRUE(run(bob->send_state(*voice, type, key, json::object())));
  const json left = channel_of();
  // The channel must still be listed: only its call lists become empty.
  ASSERT_TRUE(left.is_object());
  EXPECT_EQ(left["voice"], json::array());
  EXPECT_EQ(left["voiceCams"], json::array());
}

}  // namespace
}  // namespace brelk::snapshot
