/*
 * Binds the commands that moderate a server's members and set its roles, thresholds and mode.
 * Handlers that answer with nothing wrap a single core call in a step and pass it to on_space,
 * which resolves the space, runs the step and passes its result to the shared publishing helper.
 * The ban and the audit log return a value, so they use with_room directly and turn core errors
 * into text themselves.
 */
#include "app/servers/bind_moderation_commands.h"

#include <algorithm>

#include "app/commands/args/server_args.h"
#include "app/servers/server_command_support.h"
#include "base/records/record.h"
#include "base/text/json_read.h"
#include "core/servers/audit.h"
#include "core/servers/moderation.h"
#include "core/servers/roles.h"
#include "core/servers/thresholds.h"
#include "core/servers/timeouts.h"

namespace brelk::app {

namespace cmd = commands;
using nlohmann::json;

namespace {

using server_commands::Answering;
using server_commands::bind_one;
using server_commands::Deps;
using server_commands::Done;
using server_commands::with_room;

// Runs a server-wide step on the space the page named and refreshes the page after it succeeded.
template <class Step>
Done on_space(const Deps& deps, std::string space_text, const Step& step) {
  // The step is captured by reference. It lives in the frame of the handler that awaits on_space,
  // so it is still there when the body runs.
  auto body = [&deps, &step](servers::ServerEnv env, std::string space) -> Done {
    auto done = co_await step(std::move(env), std::move(space));
    co_return co_await server_commands::published(deps, std::move(done));
  };
  co_return co_await with_room(deps, std::move(space_text), body);
}

// Answers with the number of messages removed, which is 0 when no purge was asked for. The
// environment and space are not moved into the ban, because the purge needs them again.
Answering<std::uint64_t> member_ban(Deps deps, cmd::MemberBanArgs args) {
  auto body = [&deps, &args](servers::ServerEnv env, std::string space) -> Answering<std::uint64_t> {
    auto banned = co_await servers::ban_member(env, space, args.user_id, args.reason.value_or(""));
    if (!banned) {
      co_return fail(banned.error().chain_text());
    }
    std::uint64_t removed = 0;
    // A missing value and 0 both mean no purge. Passing this test also proves that the optional
    // holds a value, which the dereference below relies on.
    if (args.purge_hours.value_or(0) > 0) {
      // A window longer than the limit is shortened to kLongestPurgeHours and not refused.
      const std::chrono::hours window{std::min(*args.purge_hours, servers::kLongestPurgeHours)};
      auto purged = co_await servers::purge_member_messages(env, space, args.user_id, window);
      if (!purged) {
        co_return fail(purged.error().chain_text());
      }
      removed = *purged;
    }
    // Published here because on_space can only answer with nothing, while this command has a count
    // to return.
    co_await deps->publisher.publish();
    co_return removed;
  };
  co_return co_await with_room(deps, args.space_id, body);
}

Done member_kick(Deps deps, cmd::MemberKickArgs args) {
  // The step is a plain function that returns the core call's task, not a coroutine of its own. An
  // absent reason is sent on as empty text.
  auto step = [&args](servers::ServerEnv env, std::string space) {
    return servers::kick_member(std::move(env), std::move(space), args.user_id, args.reason.value_or(""));
  };
  co_return co_await on_space(deps, args.space_id, step);
}

Done member_unban(Deps deps, cmd::MemberUnbanArgs args) {
  auto step = [&args](servers::ServerEnv env, std::string space) {
    return servers::unban_member(std::move(env), std::move(space), args.user_id);
  };
  co_return co_await on_space(deps, args.space_id, step);
}

Done member_timeout(Deps deps, cmd::MemberTimeoutArgs args) {
  auto step = [&args](servers::ServerEnv env, std::string space) {
    // The reason is passed on as it came, without the empty-text default that a kick applies.
    return servers::timeout_member(std::move(env), std::move(space), args.user_id, args.minutes, args.reason);
  };
  co_return co_await on_space(deps, args.space_id, step);
}

Done member_untimeout(Deps deps, cmd::MemberUntimeoutArgs args) {
  auto step = [&args](servers::ServerEnv env, std::string space) {
    return servers::lift_timeout(std::move(env), std::move(space), args.user_id);
  };
  co_return co_await on_space(deps, args.space_id, step);
}

Done member_role(Deps deps, cmd::MemberRoleArgs args) {
  auto step = [&args](servers::ServerEnv env, std::string space) {
    return servers::set_member_role(std::move(env), std::move(space), args.user_id, args.level);
  };
  co_return co_await on_space(deps, args.space_id, step);
}

// Elements without a text id and name or an integer level are skipped; a colour that is no text is none.
std::vector<records::SpaceRole> roles_of(cmd::ReadableElements<cmd::RoleArg>& list) {
  std::vector<records::SpaceRole> roles;
  // The skipping has already happened by the time the list gets here, as part of decoding the
  // arguments. This loop moves the texts out, so the list can be converted only once.
  for (auto& role : list.items) {
    roles.push_back({std::move(role.id), std::move(role.name), std::move(role.color), role.level});
  }
  return roles;
}

Done space_roles(Deps deps, cmd::SpaceRolesArgs args) {
  auto step = [&args](servers::ServerEnv env, std::string space) {
    // roles_of empties args.list, so this step must not run a second time.
    return servers::set_space_roles(std::move(env), std::move(space), roles_of(args.list));
  };
  co_return co_await on_space(deps, args.space_id, step);
}

Done space_thresholds(Deps deps, cmd::SpaceThresholdsArgs args) {
  auto step = [&args](servers::ServerEnv env, std::string space) {
    return servers::set_space_thresholds(std::move(env), std::move(space), args.thresholds);
  };
  co_return co_await on_space(deps, args.space_id, step);
}

Done server_mode(Deps deps, cmd::ServerModeArgs args) {
  auto step = [&args](servers::ServerEnv env, std::string space) {
    return servers::set_server_mode(std::move(env), std::move(space), args.mode);
  };
  co_return co_await on_space(deps, args.space_id, step);
}

Answering<std::vector<records::AuditEntry>> audit_log(Deps deps, cmd::AuditLogArgs args) {
  // Reading the log changes nothing, so there is no publish. The body captures nothing, as it
  // needs only the space.
  auto body = [](servers::ServerEnv env, std::string space) -> Answering<std::vector<records::AuditEntry>> {
    auto entries = co_await servers::audit_log(std::move(env), std::move(space));
    if (!entries) {
      co_return fail(entries.error().chain_text());
    }
    co_return std::move(*entries);
  };
  co_return co_await with_room(deps, args.space_id, body);
}

}  // namespace

Result<void> bind_moderation_commands(cmd::CommandTable& table, ServerCommandDeps deps) {
  // Each handler takes this pointer by value, so a running command holds its own reference to the
  // dependencies for as long as it is suspended.
  auto shared = std::make_shared<const ServerCommandDeps>(std::move(deps));
  return cmd::all_bound({
      bind_one(table, shared, member_ban),
      bind_one(table, shared, member_kick),
      bind_one(table, shared, member_unban),
      bind_one(table, shared, member_timeout),
      bind_one(table, shared, member_untimeout),
      bind_one(table, shared, member_role),
      bind_one(table, shared, space_roles),
      bind_one(table, shared, space_thresholds),
      bind_one(table, shared, server_mode),
      bind_one(table, shared, audit_log),
  });
}

}  // namespace brelk::app
