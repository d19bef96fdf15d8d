#include "core/servers/audit.h"

#include <gtest/gtest.h>

#include "core/servers/channel_create.h"
#include "core/servers/moderation.h"
#include "core/servers/test_server_world.h"
#include "core/servers/timeouts.h"

namespace brelk::servers {
namespace {

using nlohmann::json;
using records::AuditEntry;

json event(std::string type, std::string key, json content, json old = json(),
           std::string sender = "@mod:x") {
  json e = {
      {"type", type}, {"sender", sender}, {"origin_server_ts", 7}, {"state_key", key}, {"content", content}};
  if (!old.is_null()) {
    e["unsigned"] = {{"prev_content", old}};
  }
  return e;
}

TEST(AuditEntries, EachRuleTellsOneLineOrNothing) {
  const std::map<std::string, std::string> names = {{"!c:x", "general"}};
  struct Case {
    std::string name;
    json event;
    bool in_space;
    std::optional<AuditEntry> line;
  };
  auto line = [](std::string action, std::string target, std::string detail) {
    return std::optional<AuditEntry>(
        AuditEntry{7, "@mod:x", std::move(action), std::move(target), std::move(detail)});
  };
  const std::vector<Case> cases = {
      {"channel rename", event("m.room.name", "", {{"name", "Y"}}, {{"name", "X"}}), false,
       line("channel_rename", "room", "X → Y")},
      {"a first name tells nothing", event("m.room.name", "", {{"name", "Y"}}), false, std::nullopt},
      {"a member leaving",
       event("m.room.member", "@mod:x", {{"membership", "leave"}}, {{"membership", "join"}}), true,
       std::nullopt},
      {"kick", event("m.room.member", "@u:x", {{"membership", "leave"}}, {{"membership", "join"}}), true,
       line("kick", "@u:x", "")},
      {"ban again",
       event("m.room.member", "@u:x", {{"membership", "ban"}, {"reason", "r"}}, {{"membership", "ban"}}),
       true, line("ban", "@u:x", "r")},
      {"unban", event("m.room.member", "@u:x", {{"membership", "leave"}}, {{"membership", "ban"}}), true,
       line("unban", "@u:x", "")},
      {"role",
       event("m.room.power_levels", "", {{"users", {{"@b", 100}, {"@c", 60}}}},
             {{"users", {{"@a", 0}, {"@b", 50}}}}),
       true, line("role", "@b", "50→100")},
      {"a time-out's level is no role",
       event("m.room.power_levels", "", {{"users", {{"@b", -1}}}}, {{"users", {{"@b", 0}}}}), true,
       std::nullopt},
      {"invite level", event("m.room.power_levels", "", {{"invite", 50}}, {{"invite", 0}}), true,
       line("server_perms", "", "invite 50")},
      {"read-only channel",
       event("m.room.power_levels", "", {{"events_default", 50}}, {{"events_default", 0}}), false,
       line("channel_access", "room", "readonly")},
      {"timeout", event("org.zorv.brelk.timeout", "u:@m:x", {{"until", 5}, {"reason", "спам"}}), true,
       line("timeout", "@m:x", "5|спам")},
      {"untimeout", event("org.zorv.brelk.timeout", "u:@m:x", json::object()), true,
       line("untimeout", "@m:x", "")},
      {"category create",
       event("org.zorv.brelk.categories", "", {{"list", {{{"name", "A"}}, {{"name", "B"}}}}},
             {{"list", {{{"name", "A"}}}}}),
       true, line("category_create", "", "B")},
      {"category move",
       event("org.zorv.brelk.categories", "", {{"list", {{{"name", "B"}}, {{"name", "A"}}}}},
             {{"list", {{{"name", "A"}}, {{"name", "B"}}}}}),
       true, line("category_move", "", "")},
      {"channel created", event("m.space.child", "!c:x", {{"via", {"x"}}}), true,
       line("channel_create", "!c:x", "general")},
      {"link revoked", event("org.zorv.brelk.invite_link", "l1", json::object()), true,
       line("link_revoke", "l1", "")},
      {"no sender", json{{"type", "m.room.name"}, {"content", json::object()}}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(audit_entries_from_event(c.event, c.in_space, "room", names), c.line) << c.name;
  }
}

class AuditLog : public testing::ServerWorld {};

TEST_F(AuditLog, EveryModerationActionShowsNewestFirst) {
  const std::string space = make_space();
  ASSERT_TRUE(run(create_channel_room(env(), {.space_id = space, .name = "general"})));
  sync(owner_);
  std::optional<std::string> reason = "flood";
  ASSERT_TRUE(run(timeout_member(env(), space, bob_id(), 5, reason)));
  sync(owner_);
  ASSERT_TRUE(run(lift_timeout(env(), space, bob_id())));
  ASSERT_TRUE(run(ban_member(env(), space, carol_id(), "spam")));
  sync(owner_);
  auto log = run(audit_log(env(), space));
  ASSERT_TRUE(log) << log.error().chain_text();
  std::vector<std::string> actions;
  for (const auto& entry : *log) {
    if (entry.action != "channel_create") {
      actions.push_back(entry.action + " " + entry.target);
    }
  }
  EXPECT_EQ(actions, (std::vector<std::string>{"ban " + carol_id(), "untimeout " + bob_id(),
                                               "timeout " + bob_id(), "role " + *owner_->user_id()}))
      << "the first levels of the space give the owner a role from nothing";
  EXPECT_EQ(log->front().detail, "spam");

  auto unknown = run(audit_log(env(), "!nowhere:localhost"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().chain_text(), "unknown room !nowhere:localhost");
}

}  // namespace
}  // namespace brelk::servers
