/*
 * Builds the content of a call action, sends it to the room and keeps the shared record of the
 * current call in step with what was sent. send_call_action picks the call id, collects the peer
 * and the group title, and hands the action to post_call_state, which tries a state event first
 * and a timeline event second. The record is changed only after the post succeeded, so a failed
 * send leaves it as it was. The names in a group title come from user_display_name, which prefers
 * the local store over the cached profiles.
 */
#include "core/friends/call_state.h"

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/chat/custom_event.h"
#include "core/chat/store_rooms.h"
#include "core/friends/dm_model.h"
#include "core/rooms/server_state.h"
#include "core/servers/server_base.h"
#include "core/snapshot/dm_rooms.h"
#include "core/snapshot/groups.h"
#include "core/state/app_state.h"

namespace brelk::friends {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::people";

using nlohmann::json;

}  // namespace

json call_content(const std::string& action, const std::string& call_id, std::uint64_t ts_ms, bool video) {
  json content = {{"action", action}, {"call_id", call_id}, {"lifetime", kCallLifetimeMs}, {"ts", ts_ms}};
  // An "answer" sent with video set has the same four keys as one without it.
  if (video && action == "ring") {
    content["video"] = true;
  }
  return content;
}

rt::Task<Result<void>> post_call_state(const FriendsEnv& env, std::string room_id, std::string action,
                                       std::string call_id, bool video) {
  const json content = call_content(action, call_id, state::now_ms(env.clock.system_now()), video);
  const std::string me = own_id(env);
  auto written = co_await rooms::put_state_retrying(*env.client, env.clock, room_id, kCallType, me, content);
  if (written) {
    co_return Result<void>();
  }
  // Any error of the state write leads here. The fallback sends the same content object, so its
  // call_id and ts equal those of the failed try.
  LOG_DEBUG("call state not allowed, fallback to timeline: {}", written.error().chain_text());
  auto rooms = std::make_shared<chat::StoreRooms>(env.client);
  co_return co_await chat::send_custom_event(env.client, std::move(rooms), room_id, kCallType, content);
}

std::string user_display_name(const FriendsEnv& env, const std::map<std::string, json>& profiles,
                              const std::string& user_id) {
  if (servers::is_user_id(user_id)) {
    // The first room with a usable name wins, so a user with different names per room gets the one
    // from the room listed first. Blankness is tested on a trimmed copy, but the name is returned
    // untrimmed.
    for (const std::string& room : env.account->joined_rooms()) {
      if (auto member = env.account->state_event(room, "m.room.member", user_id)) {
        auto name = json_read::string_at(*member, "content", "displayname");
        if (name && !text::trim_white_space(*name).empty()) {
          return *name;
        }
      }
    }
  }
  return rooms::cached_display_name(profiles, user_id);
}

std::optional<std::string> call_group_title(const FriendsEnv& env,
                                            const std::map<std::string, json>& profiles,
                                            const std::string& room_id) {
  const auto groups = snapshot::list_group_rooms(*env.account, env.account->invites());
  auto group = std::ranges::find(groups, room_id, &snapshot::GroupRoom::room_id);
  if (group == groups.end()) {
    return std::nullopt;
  }
  if (group->name) {
    return group->name;
  }
  const std::string me = own_id(env);
  std::string title;
  int named = 0;
  for (const std::string& member : group->members) {
    // With the members me, A, B, C, D and E the title is "A, B, C, D". A group with nobody else
    // gives an empty title, which is still distinct from the nullopt of a room that is no group.
    if (member == me || named == 4) {
      continue;
    }
    title += (named++ > 0 ? ", " : "") + user_display_name(env, profiles, member);
  }
  return title;
}

rt::Task<Result<void>> send_call_action(const FriendsEnv& env, people::PeopleShared& people,
                                        std::map<std::string, json> profiles, std::string room_id,
                                        std::string action, bool video) {
  const std::uint64_t now = state::now_ms(env.clock.system_now());
  // An answer or cancel has to carry the id of the call it belongs to, so the current call's id is
  // reused when that call is in this room. Otherwise the clock makes a new one: now =
  // 1700000000000 gives "c1700000000000".
  const std::string call_id = people.update([&](people::PeopleState& s) {
    return s.call && s.call->room == room_id ? s.call->call_id : "c" + std::to_string(now);
  });
  std::string peer;
  // The peer stays empty when no direct-room record has this id.
  for (const rooms::DmRoomEntry& record : snapshot::dm_room_state(*env.account, env.account->invites())) {
    if (record.room_id == room_id) {
      peer = record.partner;
      break;
    }
  }
  std::optional<std::string> group = call_group_title(env, profiles, room_id);
  if (auto posted = co_await post_call_state(env, room_id, action, call_id, video); !posted) {
    co_return fail(std::move(posted.error()));
  }
  // The clock is read again because the post may have taken a while: since counts from the
  // finished send.
  const std::uint64_t since = state::now_ms(env.clock.system_now());
  people.update([&](people::PeopleState& s) {
    if (action == "ring") {
      s.call = people::CallRecord{.room = room_id,
                                  .peer = peer,
                                  .call_id = call_id,
                                  .group = std::move(group),
                                  .since = since,
                                  .incoming = false,
                                  .video = video};
    } else {
      s.handled_calls.insert(call_id);
      s.call.reset();
    }
  });
  co_return Result<void>();
}

}  // namespace brelk::friends
