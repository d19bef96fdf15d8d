/*
 * Writes a member's level into a server's rooms and stores the server's list of roles. A level
 * change goes to the space and its channels first; an access pass then compares the new level with
 * each channel's minimum and kicks or invites to match. Saving roles compares the stored list with
 * the new one and sends each holder of a removed level through that same level change, with level
 * 0.
 */
#include "core/servers/roles.h"

#include <algorithm>
#include <ranges>

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/rooms/community_records.h"
#include "core/rooms/levels.h"
#include "core/rooms/server_rooms.h"
#include "core/rooms/server_state.h"
#include "core/rooms/space_assets.h"
#include "core/snapshot/space_lists.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::servers";
const std::string kRolesType = "org.zorv.brelk.roles";
const std::string kBelowRoleReason = "Канал только для роли выше";

rt::Task<Result<void>> write_member_level(const ServerEnv& env, std::string room_id,
                                          const std::string& user_id, std::int64_t level) {
  // The edit starts from fetched levels, so the other users' entries are written back as they were
  // found.
  auto fetched = co_await fetch_levels(*env.client, room_id);
  if (!fetched) {
    co_return fail(fetched.error());
  }
  // Edits a copy, because the fetched content is still needed as the baseline that decides whether
  // anything changed.
  json content = *fetched;
  if (!content.contains("users") || !content["users"].is_object()) {
    content["users"] = json::object();
  }
  // Without an entry of their own, the user falls back to the room's default level.
  if (level <= 0) {
    content["users"].erase(user_id);
  } else {
    content["users"][user_id] = level;
  }
  co_return co_await write_levels_if_changed(env, std::move(room_id), *fetched, std::move(content));
}

rt::Task<void> access_pass(const ServerEnv& env, const std::vector<std::string>& rooms_list,
                           const std::string& space_id, const std::string& user_id, std::int64_t level) {
  auto state = local_state(*env.client);
  if (!state) {
    co_return;
  }
  for (const auto& room : rooms_list) {
    // The space itself is never kicked from or invited to here, and a channel without a minimum is
    // open to every level.
    const auto minimum = room == space_id ? std::nullopt : rooms::channel_min_level(*state, room);
    if (!minimum) {
      continue;
    }
    const auto member = state->state_event(room, "m.room.member", user_id);
    const auto membership = member ? json_read::text_at(*member, "content", "membership") : std::string();
    // A pending invite counts as present. With a minimum of 50, a drop to 0 withdraws it by a
    // kick, and a rise to 50 sends no second one.
    const bool present = membership == "join" || membership == "invite";
    if (level < *minimum && present) {
      std::optional<std::string> reason = kBelowRoleReason;
      (void)co_await env.client->kick(room, user_id, std::move(reason));
    } else if (level >= *minimum && !present) {
      (void)co_await invite_to_room(*env.client, room, user_id);
    }
  }
}

}  // namespace

rt::Task<Result<void>> set_member_role(ServerEnv env, std::string space_id, std::string user_id,
                                       std::int64_t level) {
  if (!is_user_id(user_id)) {
    co_return fail("bad user id");
  }
  auto listed = co_await rooms::space_channel_rooms(*env.client, space_id);
  if (!listed) {
    co_return fail(listed.error());
  }
  std::optional<Error> first_channel_failure;
  // The space first (it ends the list), then the channels from the last: where the space refuses the
  // change, no channel is left with a level the server does not give.
  for (const std::string& room : *listed | std::views::reverse) {
    auto written = co_await write_member_level(env, room, user_id, level);
    if (!written && room == space_id) {
      // The space's refusal ends the call at once, while a channel's failure is only remembered
      // and the loop goes on.
      co_return fail(written.error());
    }
    if (!written && !first_channel_failure) {
      first_channel_failure = written.error();
    }
  }
  if (first_channel_failure) {
    LOG_WARN("set_role: some channels failed: {}", first_channel_failure->chain_text());
  }
  // The access pass works on a list fetched after the level writes; if that fetch fails, the error
  // is returned although the levels are already written.
  auto again = co_await rooms::space_channel_rooms(*env.client, space_id);
  if (!again) {
    co_return fail(again.error());
  }
  co_await access_pass(env, *again, space_id, user_id, level);
  co_return Result<void>();
}

rt::Task<Result<void>> set_space_roles(ServerEnv env, std::string space_id,
                                       std::vector<records::SpaceRole> roles) {
  auto state = local_state(*env.client);
  if (!state || !state->membership(space_id)) {
    co_return fail("unknown room " + space_id);
  }
  // Read before the write, since removed roles can be found only against the old list.
  const auto stored = rooms::space_roles(*state, space_id);
  json content = {{"list", rooms::roles_content_json(roles)}};
  // The readers show only the first roles up to the limit: one more would be stored unseen and dropped by
  // the next edit, its holders keeping a level no role names.
  if (content["list"].size() > snapshot::kMaxRoles) {
    co_return fail(Error::coded("roles_full", "На сервере уже 30 ролей — удалите какую-нибудь"));
  }
  if (auto written = co_await rooms::put_state_retrying(*env.client, env.clock, space_id, kRolesType, kNoKey,
                                                        std::move(content));
      !written) {
    co_return fail(written.error());
  }
  // Reached only after the new list is stored, so a failed write costs no member their level.
  const auto removed = rooms::removed_role_levels(stored, roles);
  if (removed.empty()) {
    co_return Result<void>();
  }
  for (const auto& [user, level] : rooms::load_room_levels(*state, space_id).users) {
    // Holders are found by exact level: if 40 was removed, a member at 40 is reset and one at 41
    // is not. A reset that fails does not stop the others.
    if (std::ranges::find(removed, level) != removed.end()) {
      (void)co_await set_member_role(env, space_id, user, 0);
    }
  }
  co_return Result<void>();
}

}  // namespace brelk::servers
