/*
 * Runs the invitation commands end to end against a test homeserver with two users, owner and
 * dave, each with a state and a command table of their own. Requests go in as JSON through
 * argument decoding, as they would from the page, and the tests check both the answers and the
 * memberships on the server. Commands that read the local store see a change only after a sync,
 * which is why explicit sync calls stand between many steps. The watcher and the handling of one's
 * own invitations are driven by hand, one pass at a time.
 */
#include "app/invites/bind_invite_commands.h"

#include "app/invites/invite_session.h"
#include "core/servers/test_server_world.h"
#include "core/state/test_session_host.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;
using nlohmann::json;

// Records the events the watcher sends to the page.
class RecordingShell final : public state::testing::CountingNeighbours {
 public:
  void emit(std::string_view event, const json& payload) override {
    emitted.emplace_back(std::string(event), payload);
  }
  std::vector<std::pair<std::string, json>> emitted;
};

// Lets invitations from anyone through and reports no direct-message rooms, so the friends list
// plays no part in these tests.
class EveryonePolicy final : public invite_links::FriendFacts {
 public:
  records::InvitePolicy invite_policy(const std::string&) override { return records::InvitePolicy::everyone; }
  std::vector<rooms::DmRoomEntry> dm_rooms(matrix::Client&) override { return {}; }
};

class InviteCommands : public servers::testing::ServerWorld {
 protected:
  void SetUp() override {
    // The link service judges expiry on the clients' clock.
    server_.with_world([this](homeserver::World& world) {
      world.set_clock([this] { return static_cast<std::int64_t>(state::now_ms(clock_.system_now())); });
      return 0;
    });
    // The commands look up the signed-in client at the start of a call, so both states need one
    // before any command is used.
    for (auto& [brelk, client] : {std::pair{owner_brelk_, owner_}, std::pair{dave_brelk_, dave_}}) {
      run(set_client(brelk, client));
    }
    // The link service address is the test homeserver itself, so requests for links stay inside
    // the test.
    const InviteCommandDeps deps{.brelk = owner_brelk_,
                                 .publisher = shell_,
                                 .clock = clock_,
                                 .joined_rooms = joined_rooms_,
                                 .http = accounts_.http(),
                                 .links = {.maker_homeserver_url = server_.base_url()}};
    ASSERT_TRUE(bind_invite_commands(owner_table_, deps));
    // Only the state differs. Both tables share one publisher and one set of room-joining tasks,
    // so shell_.publishes counts updates caused by either user.
    InviteCommandDeps daves = deps;
    daves.brelk = dave_brelk_;
    ASSERT_TRUE(bind_invite_commands(dave_table_, daves));
  }
  // The state stays locked while the client is replaced, and the lock goes when the coroutine
  // ends.
  static rt::Task<int> set_client(state::Brelk brelk, std::shared_ptr<matrix::Client> client) {
    auto state = co_await brelk->lock();
    state->client = std::move(client);
    co_return 0;
  }
  // Decoding against the command's own spec comes first, and a payload that fails it returns
  // before the task is created.
  Result<Answer> answer(commands::CommandTable& table, std::string_view name, json payload) {
    const auto* entry = table.find(name);
    auto args = Args::decode(entry->spec, std::move(payload));
    if (!args) {
      return fail(args.error());
    }
    return run(entry->task(commands::CallContext{}, *args));
  }
  // Brings both answer forms to one json value, parsing those written as text. Parsing loses the
  // order of keys, so a test that cares about order has to use answer instead.
  Result<json> call(commands::CommandTable& table, std::string_view name, json payload) {
    auto answered = answer(table, name, std::move(payload));
    if (!answered) {
      return fail(answered.error());
    }
    if (const auto* text = std::get_if<commands::JsonText>(&answered->value)) {
      return json::parse(text->text);
    }
    return std::get<json>(answered->value);
  }

  state::Brelk owner_brelk_ = state::make_brelk();
  state::Brelk dave_brelk_ = state::make_brelk();
  std::shared_ptr<matrix::Client> dave_ = accounts_.signed_in("dave");
  RecordingShell shell_;
  EveryonePolicy friends_;
  rooms::JoinedRoomTasks joined_rooms_{accounts_.pool().get_executor(), clock_};
  // The tables come after the shell and the joining tasks their commands refer to. Members are
  // destroyed in reverse order, so the tables go first.
  commands::CommandTable owner_table_;
  commands::CommandTable dave_table_;
};

// The payloads carry, in turn, a fractional number type for the hours, a negative count of hours,
// text in place of a flag, and no newcomer field.
TEST_F(InviteCommands, ArgumentsOfTheWrongTypeAreRefusedBeforeTheCommandRuns) {
  for (const json& payload :
       {json{{"serverId", "!s:x"}, {"ttlHours", 1.0}, {"maxUses", 0}, {"newcomer", false}},
        json{{"serverId", "!s:x"}, {"ttlHours", -1}, {"maxUses", 0}, {"newcomer", false}},
        json{{"serverId", "!s:x"}, {"ttlHours", 1}, {"maxUses", 0}, {"newcomer", "no"}},
        json{{"serverId", "!s:x"}, {"ttlHours", 1}, {"maxUses", 0}}}) {
    EXPECT_FALSE(call(owner_table_, "brelk_invite_link_create", payload)) << payload.dump();
  }
  EXPECT_FALSE(call(owner_table_, "brelk_link_info", {{"link", 5}}));
}

TEST_F(InviteCommands, ALinkMadeByOneUserBringsAnotherIntoTheServer) {
  const std::string space = make_space();
  auto link = call(
      owner_table_, "brelk_invite_link_create",
      {{"serverId", space}, {"ttlHours", 168}, {"maxUses", 0}, {"newcomer", false}, {"channel", nullptr}});
  ASSERT_TRUE(link) << link.error().chain_text();
  // Listing reads the owner's local store, so the new link has to arrive there by sync first.
  sync(owner_);

  // The link is found inside surrounding text, as when a user pastes a whole message.
  auto info = call(dave_table_, "brelk_link_info", {{"link", "look: " + link->get<std::string>()}});
  ASSERT_TRUE(info) << info.error().chain_text();
  EXPECT_EQ(*info, (json{{"serverId", space},
                         {"name", "Guild"},
                         {"by", "owner"},
                         {"channel", nullptr},
                         {"registration", nullptr}}));
  EXPECT_EQ(call(dave_table_, "brelk_link_info", {{"link", "hello"}}).error().chain_text(),
            "code:bad_link: Это не ссылка-приглашение Brelk");

  auto joined = call(dave_table_, "brelk_join_link", {{"link", *link}});
  ASSERT_TRUE(joined) << joined.error().chain_text();
  // "joined" tells whether dave was a member before the call, so false here goes with a successful
  // request. He becomes a member only further down, after the owner's side has let him in.
  EXPECT_EQ(*joined, (json{{"serverId", space}, {"name", "Guild"}, {"channel", nullptr}, {"joined", false}}));

  // The owner's watcher lets dave in and tells the owner's page.
  InviteSession session(shell_, shell_, clock_, friends_, std::nullopt);
  // Brings dave's knock into the owner's store, where the watcher pass can find it.
  sync(owner_);
  invite_links::HandledWelcomes welcomed;
  // An engaged FirstPass with no room inside means the session's first pass with the user in no
  // call; nullopt would mean a later pass, without the repairs.
  run(session.watcher_pass(owner_, InviteSession::FirstPass{}, welcomed));
  ASSERT_EQ(shell_.emitted.size(), 1u);
  EXPECT_EQ(shell_.emitted[0].first, "brelk://link-joined");
  EXPECT_EQ(shell_.emitted[0].second,
            (json{{"serverId", space}, {"userId", "@dave:localhost"}, {"name", "dave"}}));

  // Dave's own client joins the server it knocked on.
  sync(dave_);
  auto [sender, receiver] = rt::unbounded<state::ClientEvent>();
  // Built by hand with just the state key and the membership, in place of the event a sync would
  // deliver.
  const json own = {{"state_key", "@dave:localhost"}, {"content", {{"membership", "invite"}}}};
  run(session.handle_own_invite(dave_, space, own, sender));
  EXPECT_EQ(membership(space, "@dave:localhost"), "join");

  auto listed = call(owner_table_, "brelk_invite_links", {{"serverId", space}});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["uses"], 0);  // unlimited links are not counted
  EXPECT_EQ((*listed)[0]["url"], *link);
  ASSERT_TRUE(
      call(owner_table_, "brelk_invite_link_revoke", {{"serverId", space}, {"id", (*listed)[0]["id"]}}));
  // Revoking does not sync by itself, so without this the list below would still be read from the
  // old store.
  sync(owner_);
  EXPECT_TRUE(call(owner_table_, "brelk_invite_links", {{"serverId", space}})->empty());
  EXPECT_EQ(call(owner_table_, "brelk_invite_links", {{"serverId", "!gone:localhost"}}).error().chain_text(),
            "unknown room !gone:localhost");
}

TEST_F(InviteCommands, CommunitiesAreListedWithTheirKeysInTheRecordsOrderAndJoinedWithTheirChannels) {
  // The community is a public room of type m.space, and the m.space.child event further down ties
  // the channel to it, so that joining the one can lead to the other.
  json body = {{"name", "Club"},
               {"creation_content", {{"type", "m.space"}}},
               {"visibility", "public"},
               {"preset", "public_chat"}};
  auto club = run(owner_->create_room(body));
  ASSERT_TRUE(club);
  json channel_body = {{"name", "chat"}, {"preset", "public_chat"}};
  auto chat = run(owner_->create_room(channel_body));
  ASSERT_TRUE(chat);
  json child = {{"via", json::array({"localhost"})}};
  ASSERT_TRUE(run(owner_->send_state(*club, "m.space.child", *chat, child)));

  // Uses answer, not call, to compare the raw text and with it the order of the keys.
  auto found = answer(dave_table_, "brelk_discover", {{"query", "Club"}});
  ASSERT_TRUE(found) << found.error().chain_text();
  ASSERT_TRUE(std::holds_alternative<commands::JsonText>(found->value));
  EXPECT_EQ(std::get<commands::JsonText>(found->value).text,
            R"([{"room_id":")" + *club +
                R"(","name":"Club","topic":"","members":1,"avatar":null,"joined":false}])");

  ASSERT_TRUE(call(dave_table_, "brelk_join_community", {{"spaceId", *club}}));
  // The command may return before the channels are joined; this waits for that work, and without
  // it the check on the chat room could run too early.
  run(joined_rooms_.join_all());
  EXPECT_EQ(membership(*club, "@dave:localhost"), "join");
  EXPECT_EQ(membership(*chat, "@dave:localhost"), "join");
}

TEST_F(InviteCommands, PendingInvitationsAreListedAndAnswered) {
  const std::string space = make_space();
  ASSERT_TRUE(run(owner_->invite(space, "@dave:localhost")));
  sync(dave_);
  auto pending = call(dave_table_, "brelk_invites", json::object());
  ASSERT_TRUE(pending) << pending.error().chain_text();
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ((*pending)[0]["room_id"], space);
  EXPECT_EQ((*pending)[0]["is_space"], true);
  // Compared as a difference, so the test does not depend on how many publishes came before or on
  // the exact number that accepting causes.
  const int before = shell_.publishes;
  ASSERT_TRUE(call(dave_table_, "brelk_invite_accept", {{"roomId", space}}));
  EXPECT_EQ(membership(space, "@dave:localhost"), "join");
  EXPECT_GT(shell_.publishes, before);
  // No sync is needed here, since accepting has already synced dave's client.
  EXPECT_TRUE(call(dave_table_, "brelk_invites", json::object())->empty());
}

}  // namespace
}  // namespace brelk::app
