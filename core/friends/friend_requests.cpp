/*
 * Carries out the steps of a friend request by changing the user's own marker, room memberships
 * and `m.direct`. Adding a friend tries three sources in order: an existing direct record, the
 * rooms `m.direct` lists on the server, and finally a new room. An empty optional from the first
 * two means "try the next source", while an error ends the whole operation. Accepting is handed to
 * `accept_dm_invite`, and the other operations first look the room or the record up before
 * changing anything.
 */
#include "core/friends/friend_requests.h"

#include <ranges>

#include "base/log/log.h"
#include "base/records/room_id.h"
#include "base/text/json_read.h"
#include "core/friends/dm_model.h"
#include "core/friends/dm_rooms.h"
#include "core/rooms/server_rooms.h"
#include "core/servers/server_base.h"
#include "core/settings/ignore_list.h"

namespace brelk::friends {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::people";

using nlohmann::json;

// Reports a client without local state with the same "unknown room" wording, so callers have one
// kind of refusal to pass on.
Result<void> require_known(const FriendsEnv& env, const std::string& room_id) {
  auto state = servers::local_state(*env.client);
  if (!state) {
    return fail("unknown room " + room_id);
  }
  return rooms::require_room(*state, room_id);
}

// The rooms `m.direct` on the server lists under the user, last listed first.
rt::Task<std::vector<std::string>> direct_candidates(const FriendsEnv& env, std::string user_id) {
  std::vector<std::string> candidates;
  auto map = co_await fetch_direct_map(*env.client);
  // A failed fetch and an absent map both give an empty list, so `add_friend` goes on to create a
  // room instead of failing.
  if (!map || !*map) {
    co_return candidates;
  }
  const json& list = json_read::array_at(**map, user_id);
  // Entries that are not strings or do not parse as room ids are skipped, since account data may
  // hold arbitrary JSON. For a list of A, 5, B the result is B, A.
  for (const json& element : list | std::views::reverse) {
    if (element.is_string() && records::RoomId::parse(element.get<std::string>())) {
      candidates.push_back(element.get<std::string>());
    }
  }
  co_return candidates;
}

// A joined room `m.direct` lists for the user where the user is (or can again be) a member.
rt::Task<Result<std::optional<std::string>>> room_from_direct_map(const FriendsEnv& env,
                                                                  std::string user_id) {
  for (const std::string& room : co_await direct_candidates(env, user_id)) {
    // The user must be in the room themselves to invite the partner or write a marker there.
    if (own_membership(env, room) != "join") {
      continue;
    }
    const std::optional<std::string> membership = co_await server_membership(env, room, user_id);
    // A banned partner cannot be invited, so the next candidate is tried.
    if (membership == "ban") {
      continue;
    }
    // An unknown membership (no value) also lands here and is treated like "leave": the partner is
    // invited again.
    if (membership != "join" && membership != "invite") {
      if (auto known = require_known(env, room); !known) {
        co_return fail(std::move(known.error()));
      }
      // A refused invitation moves on to the next listed room, whereas a failed marker write below
      // ends the search with an error.
      if (!co_await servers::invite_to_room(*env.client, room, user_id)) {
        continue;
      }
    }
    if (auto marked = co_await set_friend_marker(env, room, true); !marked) {
      co_return fail(std::move(marked.error()));
    }
    co_return room;
  }
  co_return std::nullopt;
}

rt::Task<Result<std::string>> new_friend_room(const FriendsEnv& env, std::string user_id) {
  const std::string kind = "friend";
  co_return co_await create_dm_room(env, user_id, kind, true);
}

// The room an existing direct record settles on; none when it cannot be used (partner banned).
rt::Task<Result<std::optional<std::string>>> use_record(const FriendsEnv& env, rooms::DmRoomEntry record) {
  // Not joined means the room is an invitation from the partner, so adding them amounts to
  // accepting it. When acceptance fails, the room is left if the client still knows it, and a new
  // one replaces it, so the user still ends up with a request sent.
  if (!record.joined) {
    auto accepted = co_await accept_dm_invite(env, record.room_id);
    if (accepted) {
      co_return record.room_id;
    }
    LOG_WARN("stale dm invite {}: {}", record.room_id, accepted.error().chain_text());
    if (servers::room_known(*env.client, record.room_id)) {
      (void)co_await env.client->leave(record.room_id);
    }
    auto created = co_await new_friend_room(env, record.partner);
    if (!created) {
      co_return fail(std::move(created.error()));
    }
    co_return std::move(*created);
  }
  // Here `membership` is the partner's. The empty result sends `add_friend` on to the `m.direct`
  // candidates.
  if (record.membership == "ban") {
    co_return std::nullopt;
  }
  // The partner has to be back among the invited before the marker means anything to them, so a
  // failed invitation ends the call before the marker is written.
  if (record.membership == "leave") {
    if (auto known = require_known(env, record.room_id); !known) {
      co_return fail(std::move(known.error()));
    }
    if (auto invited = co_await servers::invite_to_room(*env.client, record.room_id, record.partner);
        !invited) {
      co_return fail(std::move(invited.error()).context("re-invite"));
    }
  }
  if (auto marked = co_await set_friend_marker(env, record.room_id, true); !marked) {
    co_return fail(std::move(marked.error()));
  }
  co_return record.room_id;
}

}  // namespace

rt::Task<Result<FriendAdded>> add_friend(const FriendsEnv& env, std::string who) {
  auto user = co_await settings::resolve_user_id(*env.client, std::move(who));
  if (!user) {
    co_return fail(std::move(user.error()));
  }
  // Compared after resolving, so a short name and the full id of the user are both caught.
  if (*user == own_id(env)) {
    co_return fail("cannot add yourself");
  }
  std::optional<std::string> room;
  // The first record for the partner decides; later records for the same partner are not tried,
  // even if this one turns out unusable.
  for (const rooms::DmRoomEntry& record : dm_records(env)) {
    if (record.partner == *user) {
      auto used = co_await use_record(env, record);
      if (!used) {
        co_return fail(std::move(used.error()));
      }
      room = std::move(*used);
      break;
    }
  }
  if (!room) {
    auto listed = co_await room_from_direct_map(env, *user);
    if (!listed) {
      co_return fail(std::move(listed.error()));
    }
    room = std::move(*listed);
  }
  if (!room) {
    auto created = co_await new_friend_room(env, *user);
    if (!created) {
      co_return fail(std::move(created.error()));
    }
    room = std::move(*created);
  }
  co_return FriendAdded{std::move(*user), std::move(*room)};
}

rt::Task<Result<void>> accept_friend(const FriendsEnv& env, std::string room_id) {
  co_return co_await accept_dm_invite(env, std::move(room_id));
}

rt::Task<Result<void>> decline_friend(const FriendsEnv& env, std::string room_id) {
  if (auto known = require_known(env, room_id); !known) {
    co_return fail(std::move(known.error()));
  }
  // In a room that is not a pending invitation, declining keeps the membership and just answers
  // with a false marker.
  if (own_membership(env, room_id) != "invite") {
    co_return co_await set_friend_marker(env, room_id, false);
  }
  if (auto left = co_await env.client->leave(room_id); !left) {
    co_return fail(std::move(left.error()).context("decline"));
  }
  (void)co_await env.client->forget(room_id);
  co_return Result<void>();
}

rt::Task<Result<void>> cancel_friend(const FriendsEnv& env, std::string room_id) {
  if (auto known = require_known(env, room_id); !known) {
    co_return fail(std::move(known.error()));
  }
  // Written first, while the user is still a member; after leaving, the server would refuse state
  // events from them.
  if (auto marked = co_await set_friend_marker(env, room_id, false); !marked) {
    co_return fail(std::move(marked.error()));
  }
  // Without a partner there is nobody to withdraw an invitation from, and the call ends with the
  // marker alone changed.
  const std::optional<std::string> partner = dm_partner(env, room_id);
  if (!partner) {
    co_return Result<void>();
  }
  if (!servers::is_user_id(*partner)) {
    co_return fail("bad user id");
  }
  std::optional<std::string> membership = co_await server_membership(env, room_id, *partner);
  // The server's answer comes first, and the locally stored member event stands in when it gives
  // none.
  if (!membership) {
    if (auto member = env.account->state_event(room_id, "m.room.member", *partner)) {
      membership = json_read::string_at(*member, "content", "membership");
    }
  }
  LOG_INFO("cancel_friend: peer membership {}", membership.value_or("(none)"));
  // Just a pending invitation is taken back; a partner who has already joined is not kicked.
  if (membership == "invite") {
    const std::string reason = "cancelled";
    // A failed kick is logged and does not stop the user from leaving.
    if (auto kicked = co_await env.client->kick(room_id, *partner, reason); !kicked) {
      LOG_WARN("cancel_friend: revoke invite: {}", kicked.error().chain_text());
    }
  }
  co_await env.direct.remove(*env.client, room_id);
  if (auto left = co_await env.client->leave(room_id); !left) {
    co_return fail(std::move(left.error()).context("leave dm"));
  }
  (void)co_await env.client->forget(room_id);
  co_return Result<void>();
}

rt::Task<Result<void>> remove_friend(const FriendsEnv& env, std::string user_id) {
  for (const rooms::DmRoomEntry& record : dm_records(env)) {
    // Skips rooms the user is merely invited to, where they could not write state. The id is
    // compared as text, with no resolving of short names.
    if (record.partner == user_id && record.joined) {
      co_return co_await set_friend_marker(env, record.room_id, false);
    }
  }
  co_return fail("no dm with " + user_id);
}

}  // namespace brelk::friends
