/*
 * Drives the server and channel commands end to end: a JSON payload goes through `call`, which
 * decodes it against the command's spec and runs the bound handler on the test world. The fixture
 * binds the commands for each test and keeps the state, the recorded deletions and the counting
 * neighbours, so a test can check what a command left behind as well as what it answered. The
 * acting user is whichever client `set_client` last put into the shared state. Several tests pin
 * an order of steps: a refusal has to come before the call ends, before a deletion is recorded and
 * before a write.
 */
#include "app/servers/bind_server_commands.h"

#include "core/servers/channel_create.h"
#include "core/servers/test_server_world.h"
#include "core/state/test_session_host.h"
#include "core/state/test_views.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;
using nlohmann::json;

// Records the calls it leaves, with the membership the room had at that moment.
class LeavingVoice final : public state::testing::CountingNeighbours {
 public:
  // Runs at the moment the call is left, so a test can capture what was true just then. The
  // default gives an empty text, which is enough for tests that only count the entries.
  std::function<std::string()> probe = [] { return std::string(); };
  rt::Task<void> leave_voice(std::shared_ptr<state::VoiceSessionHandle>) override {
    left.push_back(probe());
    co_return;
  }
  // One entry for each call left: the size counts them and the text holds what `probe` saw.
  std::vector<std::string> left;
};

// Each test starts signed in as the owner, with no call running and no deletion recorded.
class ServerCommands : public servers::testing::ServerWorld {
 protected:
  void SetUp() override {
    run(set_client(owner_));
    // `neighbours_` stands in twice, as the publisher and as the voice link, so one object counts
    // the page updates and records the calls left.
    ASSERT_TRUE(bind_server_commands(
        table_, ServerCommandDeps{brelk_, neighbours_, neighbours_, deletions_, clock_, std::nullopt}));
  }
  // Switches the acting user without binding again, because the handlers look the client up in the
  // state on each call. A null client signs out.
  rt::Task<int> set_client(std::shared_ptr<matrix::Client> client) {
    auto state = co_await brelk_->lock();
    state->client = std::move(client);
    co_return 0;
  }
  // Fakes a running call by setting the room and the handle together, with a stub in place of real
  // voice. `in_call` looks at the handle alone.
  rt::Task<int> join_call(std::string room) {
    auto state = co_await brelk_->lock();
    state->voice_room = std::move(room);
    state->voice = std::make_shared<state::testing::VoiceStub>();
    co_return 0;
  }
  rt::Task<bool> in_call() {
    auto state = co_await brelk_->lock();
    co_return state->voice != nullptr;
  }

  // The name has to be in the table, as the entry is used without a check. A payload that fails to
  // decode comes back as an error like a handler's refusal, so tests read both the same way.
  Result<Answer> call(std::string_view name, json payload) {
    const auto* entry = table_.find(name);
    auto args = Args::decode(entry->spec, std::move(payload));
    if (!args) {
      return fail(args.error());
    }
    return run(entry->task(commands::CallContext{}, *args));
  }
  // Creates the room through the core function, not through the command under test, then syncs the
  // owner so that its client knows the new room. A failure is reported and yields an empty id.
  std::string channel(const std::string& space, bool voice = false) {
    auto room = run(servers::create_channel_room(env(), {.space_id = space, .name = "c", .voice = voice}));
    EXPECT_TRUE(room) << room.error().chain_text();
    sync(owner_);
    return room.value_or("");
  }

  state::Brelk brelk_ = state::make_brelk();
  LeavingVoice neighbours_;
  std::shared_ptr<servers::ReportedDeletions> deletions_ = std::make_shared<servers::ReportedDeletions>();
  // Declared last and so destroyed first: its handlers refer to the neighbours above.
  commands::CommandTable table_;
};

TEST_F(ServerCommands, EveryServerCommandAnswersForReal) {
  for (auto name :
       {"brelk_create_server", "brelk_create_channel", "brelk_channel_access", "brelk_channel_forum",
        "brelk_space_update", "brelk_space_perms", "brelk_channel_rename", "brelk_channel_delete",
        "brelk_space_delete", "brelk_channel_order", "brelk_space_categories", "brelk_invite", "brelk_leave",
        "brelk_space_avatar", "brelk_space_bans", "brelk_sound_bytes"}) {
    // Being listed and having a handler are separate checks, and the first guards the pointer that
    // the second uses.
    ASSERT_NE(table_.find(name), nullptr) << name;
    EXPECT_TRUE(table_.find(name)->bound()) << name;
  }
}

TEST_F(ServerCommands, CreatingAServerAndAChannelRefreshesThePage) {
  // The spaces around the name are there to be trimmed: " Guild " is stored as "Guild".
  auto space = call("brelk_create_server", {{"name", " Guild "}, {"ru", false}});
  ASSERT_TRUE(space) << space.error().chain_text();
  const std::string space_id = std::get<json>(space->value).get<std::string>();
  EXPECT_EQ(state(space_id, "m.room.name")["name"], "Guild");
  sync(owner_);
  // A null `private` is accepted, and `readOnly` shows up as `events_default` 50, so sending a
  // message takes power level 50.
  auto room = call("brelk_create_channel", {{"serverId", space_id},
                                            {"name", " news "},
                                            {"voice", false},
                                            {"private", nullptr},
                                            {"readOnly", true}});
  ASSERT_TRUE(room) << room.error().chain_text();
  EXPECT_EQ(state(std::get<json>(room->value).get<std::string>(), "m.room.power_levels")["events_default"],
            50);
  EXPECT_GE(neighbours_.publishes, 2);
  // Two spaces trim down to nothing, which counts as no name.
  EXPECT_EQ(call("brelk_create_channel", {{"serverId", space_id}, {"name", "  "}, {"voice", false}})
                .error()
                .message(),
            "empty name");
  EXPECT_EQ(call("brelk_create_server", {{"name", "x"}, {"ru", "yes"}}).has_value(), false);
}

TEST_F(ServerCommands, LeavingAServerEndsItsCallFirst) {
  const std::string space = make_space();
  const std::string voice = channel(space, true);
  run(join_call(voice));
  // The owner's membership is read while the call is being left. "join" proves that the call ended
  // before the room was left; the other order would record "leave".
  neighbours_.probe = [&] { return membership(voice, "@owner:localhost"); };
  // The prefix is doubled because every leading "voice:" has to go. Leaving the space also leaves
  // the voice channel in it.
  auto left = call("brelk_leave", {{"roomId", "voice:voice:" + space}});
  ASSERT_TRUE(left) << left.error().chain_text();
  EXPECT_EQ(neighbours_.left, std::vector<std::string>{"join"});
  EXPECT_EQ(membership(voice, "@owner:localhost"), "leave");
  EXPECT_EQ(membership(space, "@owner:localhost"), "leave");
  EXPECT_FALSE(run(in_call()));
}

TEST_F(ServerCommands, ARefusedServerDeleteKeepsTheCallAndTheNotice) {
  const std::string space = make_space(50);
  run(set_client(bob_));
  const std::string voice = channel(space, true);
  ASSERT_TRUE(run(bob_->join(voice)));
  sync(bob_);
  run(join_call(voice));
  // Bob is in the call but does not own the space, so the refusal has to come before any side
  // effect. Both spellings of the id are then looked up, to show that neither was recorded.
  auto refused = call("brelk_space_delete", {{"spaceId", "voice:" + space}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "only the owner can delete the space");
  EXPECT_TRUE(neighbours_.left.empty());
  EXPECT_TRUE(run(in_call()));
  EXPECT_FALSE(deletions_->contains(space));
  EXPECT_FALSE(deletions_->contains("voice:" + space));
}

TEST_F(ServerCommands, TheOwnersServerDeleteStoresTheParsedId) {
  const std::string space = make_space();
  const std::string voice = channel(space, true);
  run(join_call(voice));
  ASSERT_TRUE(call("brelk_space_delete", {{"spaceId", "voice:" + space}}));
  EXPECT_EQ(neighbours_.left.size(), 1u);
  // The deletion is kept under the bare room id, though the payload carried the "voice:" prefix.
  EXPECT_TRUE(deletions_->contains(space));
}

TEST_F(ServerCommands, ChannelDeleteEndsTheCallInItOnlyWhenAllowed) {
  const std::string space = make_space();
  const std::string voice = channel(space, true);
  run(set_client(bob_));
  ASSERT_TRUE(run(bob_->join(voice)));
  sync(bob_);
  run(join_call(voice));
  auto refused = call("brelk_channel_delete", {{"spaceId", space}, {"roomId", "voice:" + voice}});
  ASSERT_FALSE(refused);
  // The message starts with the step that failed, since the whole error chain becomes the message.
  EXPECT_TRUE(refused.error().message().starts_with("mark channel deleted")) << refused.error().message();
  EXPECT_TRUE(run(in_call()));
  EXPECT_FALSE(deletions_->contains(voice));

  run(set_client(owner_));
  ASSERT_TRUE(call("brelk_channel_delete", {{"spaceId", space}, {"roomId", "voice:" + voice}}));
  // Still one entry after two attempts, so Bob's refused delete did not leave the call.
  EXPECT_EQ(neighbours_.left.size(), 1u);
  EXPECT_TRUE(deletions_->contains(voice));
}

TEST_F(ServerCommands, OrderIdsMustBeRoomIdsBeforeAnythingIsWritten) {
  const std::string space = make_space();
  const std::string a = channel(space);
  // Counted after the setup, so that only writes made by the refused commands could change the
  // number.
  const auto writes = requests("/state/m.space.child/");
  // "voice:" is an empty id once its prefix is gone. Each bad id follows a good one, so writing
  // while still parsing would show up as an extra request.
  for (const char* bad : {"../../account_data/x", "", "voice:"}) {
    auto refused = call("brelk_channel_order", {{"spaceId", space}, {"ids", {a, bad}}});
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message(), "leading sigil is incorrect or missing");
  }
  EXPECT_EQ(requests("/state/m.space.child/"), writes);
  ASSERT_TRUE(call("brelk_channel_order", {{"spaceId", space}, {"ids", {"voice:" + a}}}));
}

TEST_F(ServerCommands, CategoriesRefuseAMapOfOtherValues) {
  const std::string space = make_space();
  // The values of `of` have to be texts; the number 1 gets the whole command refused, with the
  // field named.
  auto refused =
      call("brelk_space_categories", {{"spaceId", space}, {"list", json::array()}, {"of", {{"!a:x", 1}}}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("`of`"), std::string::npos);
  // What is no category is dropped, not the list.
  const json list = json::parse(R"([{"id":"t0","name":" A "},{"id":5,"name":"B"},{"id":"c"},7,["t1","C"]])");
  // Of the five entries only the first survives, trimmed to "A": the others have a numeric id, no
  // name, or are no object at all.
  ASSERT_TRUE(call("brelk_space_categories", {{"spaceId", space}, {"list", list}, {"of", json::object()}}));
  EXPECT_EQ(state(space, "org.zorv.brelk.categories")["list"],
            (json::array({{{"id", "t0"}, {"name", "A"}}})));
  auto not_a_list =
      call("brelk_space_categories", {{"spaceId", space}, {"list", json::object()}, {"of", json::object()}});
  ASSERT_FALSE(not_a_list);
  EXPECT_NE(not_a_list.error().message().find("`list`"), std::string::npos);
}

TEST_F(ServerCommands, InviteBansAndSounds) {
  const std::string space = make_space();
  auto invited = call("brelk_invite", {{"serverId", space}, {"who", "@Dave:localhost"}});
  ASSERT_FALSE(invited);
  EXPECT_EQ(invited.error().message(), "no such user");
  ASSERT_TRUE(run(owner_->ban(space, carol_id())));
  auto bans = call("brelk_space_bans", {{"spaceId", "voice:" + space}});
  ASSERT_TRUE(bans);
  // A ban given without a reason is listed with an empty one.
  EXPECT_EQ(std::get<json>(bans->value), (json::array({{{"userId", carol_id()}, {"reason", ""}}})));
  auto bytes = call("brelk_sound_bytes", {{"mxc", "https://x/y"}});
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message(), "bad mxc uri");
}

TEST_F(ServerCommands, SignedOutUsersAreToldSo) {
  run(set_client(nullptr));
  for (auto [name, payload] : std::vector<std::pair<const char*, json>>{
           {"brelk_leave", {{"roomId", "!a:x"}}},
           {"brelk_space_bans", {{"spaceId", "bad"}}},
           {"brelk_space_categories",
            {{"spaceId", "bad"}, {"list", json::array()}, {"of", json::object()}}}}) {
    // Two of the payloads carry the malformed id "bad", so "not logged in" also shows that the
    // sign-in check comes before the id is parsed.
    auto refused = call(name, payload);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().message(), "not logged in") << name;
  }
}

}  // namespace
}  // namespace brelk::app
