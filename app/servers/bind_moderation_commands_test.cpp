/*
 * Runs the moderation commands through the command table against a test server where the owner
 * acts on two other members. One long scenario applies each command in turn and reads the outcome
 * back from room state, memberships and the audit log. A second test feeds badly typed arguments
 * and checks that nothing changed and nothing was published.
 */
#include "app/servers/bind_moderation_commands.h"

#include "core/servers/channel_create.h"
#include "core/servers/test_server_world.h"
#include "core/state/test_session_host.h"
#include "core/state/test_views.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;
using nlohmann::json;

class ModerationCommands : public servers::testing::ServerWorld {
 protected:
  void SetUp() override {
    run(set_client(owner_));
    ASSERT_TRUE(bind_moderation_commands(
        table_, ServerCommandDeps{brelk_, neighbours_, neighbours_, deletions_, clock_, std::nullopt}));
  }
  rt::Task<int> set_client(std::shared_ptr<matrix::Client> client) {
    auto state = co_await brelk_->lock();
    state->client = std::move(client);
    co_return 0;
  }
  Result<Answer> call(std::string_view name, json payload) {
    const auto* entry = table_.find(name);
    auto args = Args::decode(entry->spec, std::move(payload));
    if (!args) {
      return fail(args.error());
    }
    return run(entry->task(commands::CallContext{}, *args));
  }
  // For commands that must succeed. On failure it returns a text value in place of an answer, so
  // the comparison in the test fails with a readable message. A command without a result answers
  // with JSON null, which the tests write as json().
  json answer(std::string_view name, json payload) {
    auto answered = call(name, std::move(payload));
    EXPECT_TRUE(answered) << name << ": " << answered.error().chain_text();
    return answered ? std::get<json>(answered->value) : json("failed");
  }
  json users(const std::string& room) { return state(room, "m.room.power_levels")["users"]; }

  state::Brelk brelk_ = state::make_brelk();
  state::testing::CountingNeighbours neighbours_;
  std::shared_ptr<servers::ReportedDeletions> deletions_ = std::make_shared<servers::ReportedDeletions>();
  commands::CommandTable table_;
};

TEST_F(ModerationCommands, EveryMemberActionAnswersForRealAndRefreshesThePage) {
  const std::string space = make_space();
  // The channel gives carol a place to post the one message that the ban's purge should later
  // find.
  auto room = run(servers::create_channel_room(env(), {.space_id = space, .name = "general"}));
  ASSERT_TRUE(room);
  ASSERT_TRUE(run(carol_->join(*room)));
  ASSERT_TRUE(run(carol_->send_event(*room, "m.room.message", {{"msgtype", "m.text"}, {"body", "spam"}})));
  sync(owner_);
  const std::string voice_space = "voice:" + space;

  // Level 40 is set first so that the pair below proves something: the time-out lowers bob to -1,
  // and lifting it has to bring back 40 and not a default.
  EXPECT_EQ(answer("brelk_member_role", {{"spaceId", voice_space}, {"userId", bob_id()}, {"level", 40}}),
            json());
  EXPECT_EQ(users(space)[bob_id()], 40);
  sync(owner_);
  EXPECT_EQ(answer("brelk_member_timeout",
                   {{"spaceId", space}, {"userId", bob_id()}, {"minutes", 5}, {"reason", nullptr}}),
            json());
  EXPECT_EQ(users(space)[bob_id()], -1);
  sync(owner_);
  EXPECT_EQ(answer("brelk_member_untimeout", {{"spaceId", space}, {"userId", bob_id()}}), json());
  EXPECT_EQ(users(space)[bob_id()], 40);

  // The answer 1 is carol's single "spam" message. The membership check reads the channel and not
  // the space, so it shows that a ban in the space reaches the rooms inside it.
  EXPECT_EQ(answer("brelk_member_ban",
                   {{"spaceId", space}, {"userId", carol_id()}, {"reason", "spam"}, {"purgeHours", 500}}),
            1);
  EXPECT_EQ(membership(*room, carol_id()), "ban");
  EXPECT_EQ(answer("brelk_member_unban", {{"spaceId", space}, {"userId", carol_id()}}), json());
  EXPECT_EQ(answer("brelk_member_kick", {{"spaceId", space}, {"userId", bob_id()}, {"reason", nullptr}}),
            json());
  EXPECT_EQ(membership(space, bob_id()), "leave");

  // Two kinds of bad input: r1 has a number as its colour and is kept with an empty one, while r2
  // has its level as text and is dropped.
  const json roles = json::array({{{"id", "r1"}, {"name", "Helper"}, {"color", 7}, {"level", 70}},
                                  {{"id", "r2"}, {"name", "Broken"}, {"level", "60"}}});
  EXPECT_EQ(answer("brelk_space_roles", {{"spaceId", space}, {"list", roles}}), json());
  EXPECT_EQ(state(space, "org.zorv.brelk.roles"),
            (json{{"list", {{{"color", ""}, {"id", "r1"}, {"level", 70}, {"name", "Helper"}}}}}));
  // The unknown key "x" does not make the call fail.
  EXPECT_EQ(answer("brelk_space_thresholds", {{"spaceId", space}, {"thresholds", {{"ban", 70}, {"x", 1}}}}),
            json());
  EXPECT_EQ(state(space, "m.room.power_levels")["ban"], 70);
  sync(owner_);
  EXPECT_EQ(answer("brelk_server_mode", {{"spaceId", space}, {"mode", "closed"}}), json());
  EXPECT_EQ(state(space, "m.room.power_levels")["invite"], 50);
  // Nine commands above change something: role, time-out, its lifting, ban, unban, kick, roles,
  // thresholds and mode. Reading the audit log comes later and is not part of the count.
  EXPECT_GE(neighbours_.publishes, 9);

  sync(owner_);
  const json log = answer("brelk_audit_log", {{"spaceId", voice_space}});
  ASSERT_TRUE(log.is_array());
  const auto banned = std::ranges::find_if(log, [](const json& entry) { return entry["action"] == "ban"; });
  ASSERT_NE(banned, log.end());
  // The time is copied from the entry itself, so the comparison fixes the other fields exactly and
  // leaves the time open.
  EXPECT_EQ(*banned, (json{{"ts", (*banned)["ts"]},
                           {"actor", *owner_->user_id()},
                           {"action", "ban"},
                           {"target", carol_id()},
                           {"detail", "spam"}}));
}

// A list or threshold object of the wrong shape refuses the whole call, unlike a single bad role
// inside a proper list, which is only skipped.
TEST_F(ModerationCommands, ArgumentsOfTheWrongTypeAreRefusedBeforeAnythingIsSent) {
  const std::string space = make_space();
  const std::vector<std::pair<std::string, json>> cases = {
      {"brelk_member_ban", {{"spaceId", space}, {"userId", carol_id()}, {"purgeHours", -1}}},
      {"brelk_member_timeout", {{"spaceId", space}, {"userId", carol_id()}, {"minutes", 1.5}}},
      {"brelk_member_role", {{"spaceId", space}, {"userId", carol_id()}, {"level", "50"}}},
      {"brelk_space_roles", {{"spaceId", space}, {"list", json::object()}}},
      {"brelk_space_thresholds", {{"spaceId", space}, {"thresholds", {{"kick", "60"}}}}},
      {"brelk_space_thresholds", {{"spaceId", space}, {"thresholds", json::array()}}},
      {"brelk_server_mode", {{"spaceId", space}, {"mode", 1}}},
  };
  for (const auto& [name, payload] : cases) {
    EXPECT_FALSE(call(name, payload)) << name;
  }
  EXPECT_EQ(membership(space, carol_id()), "join");
  EXPECT_EQ(neighbours_.publishes, 0);
}

}  // namespace
}  // namespace brelk::app
