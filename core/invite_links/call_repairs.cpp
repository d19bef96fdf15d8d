/*
 * Two walks over the joined rooms that compare the local state with what calls need and write only
 * where it differs. One adds a level for call memberships to direct rooms, the other blanks
 * membership events left by this device. Neither reports an outcome to its caller, and both end at
 * once without a local state.
 */
#include "core/invite_links/call_repairs.h"

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/invite_links/own_invite.h"
#include "core/rooms/call_members.h"
#include "core/rooms/levels.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::invite_links";

const std::string kCallMember{rooms::kCallMemberType};

// The local levels already say who may write call memberships, whatever the level.
bool names_call_members(rooms::LocalState& store, const std::string& room) {
  auto levels = store.state_event(room, servers::kPowerLevels, servers::kNoKey);
  if (!levels) {
    return true;  // nothing known to compare with: left alone
  }
  // Only the presence of the entry counts, not its value: a room that names the type with level 50
  // keeps it.
  return json_read::object_at(*levels, "content", "events").contains(kCallMember);
}

}  // namespace

rt::Task<void> allow_dm_calls(servers::ServerEnv env) {
  auto store = servers::local_state(*env.client);
  if (!store) {
    co_return;
  }
  const std::string me = servers::own_user_id(*env.client);
  for (const std::string& room : store->joined_rooms()) {
    if (rooms::room_is_space(*store, room) || room_dm_kind(*env.client, room).empty()) {
      continue;
    }
    const rooms::RoomLevels levels = rooms::load_room_levels(*store, room);
    // Writing a level means sending the power-levels event itself, so the user needs the level
    // that event demands.
    if (levels.user_level(me) < levels.power_levels || names_call_members(*store, room)) {
      continue;
    }
    // 0 is the usual level of a member with no entry of their own.
    auto written = co_await servers::set_event_level(env, room, kCallMember, 0);
    if (!written) {
      LOG_WARN("call permission of {}: {}", room, written.error().chain_text());
    }
  }
}

rt::Task<void> clear_stale_call_members(servers::ServerEnv env, std::optional<std::string> voice_room) {
  auto store = servers::local_state(*env.client);
  const auto session = env.client->session();
  if (!store || !session) {
    co_return;
  }
  // The key covers user and device, so memberships of the user's other devices stay untouched.
  const std::string key = rooms::call_member_state_key(session->user_id, session->device_id);
  for (const std::string& room : store->joined_rooms()) {
    // When `voice_room` is empty the comparison is false for each room, and no room is spared as
    // the current call.
    if (room == voice_room || rooms::room_is_space(*store, room)) {
      continue;
    }
    auto event = store->state_event(room, kCallMember, key);
    // Empty content is what an ended membership looks like; skipping it avoids a write that
    // changes nothing.
    if (!event || json_read::object_at(*event, "content").empty()) {
      continue;
    }
    // The arguments are moved into the call, so it gets copies and `key` stays usable for the
    // rooms that follow.
    std::string room_id = room;
    std::string type = kCallMember;
    std::string state_key = key;
    json empty = json::object();
    (void)co_await env.client->send_state(std::move(room_id), std::move(type), std::move(state_key),
                                          std::move(empty), false);
  }
}

}  // namespace brelk::invite_links
