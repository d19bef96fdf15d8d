/*
 * Finds or creates the room for a conversation and returns its id, or tells who a typed name
 * stands for. The room functions look in the local store first and create a room only when nothing
 * there can be used. open_dm works on the DM records and deals with open friend requests, departed
 * partners and stale invitations, while direct_message goes by the `m.direct` listing and
 * notes_room by the joined rooms. A typed name is resolved to a user id before anything else, so
 * the later comparisons never see the typed text.
 */
#include "core/friends/conversations.h"

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/friends/dm_model.h"
#include "core/friends/dm_rooms.h"
#include "core/rooms/server_rooms.h"
#include "core/servers/server_base.h"
#include "core/settings/ignore_list.h"
#include "core/snapshot/rooms.h"
#include "platform/matrix/sync_context.h"

namespace brelk::friends {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::people";

using nlohmann::json;

rt::Task<Result<std::string>> new_chat_room(const FriendsEnv& env, std::string user_id) {
  const std::string kind = "chat";
  co_return co_await create_dm_room(env, user_id, kind, false);
}

// The rooms the local copy of `m.direct` lists under the user.
std::vector<std::string> library_direct_rooms(const FriendsEnv& env, const std::string& user_id) {
  auto sync = env.client->sync_context();
  if (!sync) {
    return {};
  }
  // A failed read and an absent map both give an empty list, so direct_message goes on as if no
  // direct room were listed.
  auto map = sync->stores().state().account_data("m.direct");
  if (!map || !*map) {
    return {};
  }
  return json_read::strings_of(json_read::array_at(**map, user_id));
}

// Encryption is part of the initial state, so it is in place before anyone can send a message. The
// session key is renewed after 604800000 ms, which is 7 days, or after 100 messages, whichever
// comes first.
json library_dm_request(const std::string& user_id) {
  return {{"preset", "trusted_private_chat"},
          {"is_direct", true},
          {"invite", json::array({user_id})},
          {"initial_state", json::array({{{"type", "m.room.encryption"},
                                          {"state_key", ""},
                                          {"content",
                                           {{"algorithm", "m.megolm.v1.aes-sha2"},
                                            {"rotation_period_ms", 604800000},
                                            {"rotation_period_msgs", 100}}}}})}};
}

// "@carol:localhost" gives "carol". Text without a ':' is kept to its end, because find then
// returns npos and substr takes all that is left.
std::string local_part(const std::string& user_id) {
  const std::string_view rest = std::string_view(user_id).substr(user_id.starts_with('@') ? 1 : 0);
  return std::string(rest.substr(0, rest.find(':')));
}

}  // namespace

rt::Task<Result<std::string>> open_dm(const FriendsEnv& env, std::string who) {
  auto user = co_await settings::resolve_user_id(*env.client, std::move(who));
  if (!user) {
    co_return fail(std::move(user.error()));
  }
  // This has to follow the resolving: the user's own name can be typed in a short or a full form,
  // and both must be caught.
  if (*user == own_id(env)) {
    co_return fail("cannot message yourself");
  }
  const std::vector<rooms::DmRoomEntry> records = dm_records(env);
  auto record = std::ranges::find(records, *user, &rooms::DmRoomEntry::partner);
  if (record == records.end()) {
    co_return co_await new_chat_room(env, *user);
  }
  if (auto parsed = records::RoomId::parse(record->room_id); !parsed) {
    co_return fail(std::move(parsed.error()));
  }
  // A friend room can be used only when both sides are in it. If the user has joined and the
  // partner has not, the request is pending; if the user has not joined, it is incoming. The
  // re-invitation below is therefore reached only by rooms of other kinds.
  if (record->dm_kind == "friend" && !(record->joined && record->membership == "join")) {
    co_return fail(record->joined ? "friend request pending" : "friend request incoming");
  }
  if (record->joined) {
    // The partner left, so the same room is kept and the partner invited back. The room must be
    // known to the local state first, but the outcome of the invitation itself is ignored and the
    // room id is returned either way.
    if (record->membership == "leave") {
      auto state = servers::local_state(*env.client);
      if (auto known = state ? rooms::require_room(*state, record->room_id)
                             : Result<void>(fail("unknown room " + record->room_id));
          !known) {
        co_return fail(std::move(known.error()));
      }
      (void)co_await servers::invite_to_room(*env.client, record->room_id, *user);
    }
    co_return record->room_id;
  }
  // From here on the room is one the user has not joined. If accepting fails, the invitation is
  // treated as stale and a new room takes its place.
  auto accepted = co_await accept_dm_invite(env, record->room_id);
  if (accepted) {
    co_return record->room_id;
  }
  LOG_WARN("stale dm invite {}: {}", record->room_id, accepted.error().chain_text());
  // Leaving is tried only for a room the client knows, and its outcome does not stop the new room
  // from being made.
  if (servers::room_known(*env.client, record->room_id)) {
    (void)co_await env.client->leave(record->room_id);
  }
  co_return co_await new_chat_room(env, *user);
}

rt::Task<Result<std::string>> direct_message(const FriendsEnv& env, std::string who) {
  auto user = co_await settings::resolve_user_id(*env.client, std::move(who));
  if (!user) {
    co_return fail(std::move(user.error()));
  }
  if (*user == own_id(env)) {
    co_return fail("that's you");
  }
  const std::vector<std::string> rooms_with = library_direct_rooms(env, *user);
  // All rooms are checked for a joined one before any invitation is considered. With A invited and
  // B joined, B is returned and A's invitation stays untouched, even if A is listed first.
  for (const std::string& room : rooms_with) {
    if (own_membership(env, room) == "join") {
      co_return room;
    }
  }
  for (const std::string& room : rooms_with) {
    if (own_membership(env, room) == "invite") {
      // A failed join ends the call with its error: no further invitation is tried and no new room
      // is made.
      if (auto joined = co_await env.client->join(room); !joined) {
        co_return fail(std::move(joined.error()).context("accept dm"));
      }
      co_return room;
    }
  }
  json request = library_dm_request(*user);
  // Once this succeeds the room exists, so its id is returned even when the `m.direct` entry added
  // next cannot be stored.
  auto created = co_await env.client->create_room(std::move(request));
  if (!created) {
    co_return fail(std::move(created.error()).context("create dm"));
  }
  // The library's own direct rooms are listed in `m.direct` as they are made.
  (void)co_await env.direct.add(*env.client, *user, *created);
  co_return std::move(*created);
}

// The kind stands in the creation content, which cannot change after the room is made, and again
// in a state event that also carries the saved flag.
json notes_room_request() {
  return {{"preset", "private_chat"},
          {"name", "Избранное"},
          {"creation_content", {{kDmType, "group"}}},
          {"initial_state",
           json::array(
               {{{"type", "m.room.encryption"},
                 {"state_key", ""},
                 {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}},
                {{"type", kDmType}, {"state_key", ""}, {"content", {{"kind", "group"}, {"saved", true}}}}})}};
}

rt::Task<Result<std::string>> notes_room(const FriendsEnv& env) {
  const std::string me = own_id(env);
  for (const std::string& room : env.account->joined_rooms()) {
    auto facts = env.account->room(room);
    if (facts && facts->create_type == "m.space") {
      continue;
    }
    std::vector<std::string> present;
    // Invited users are gathered along with joined ones, so the check below also sees people who
    // have not come in yet. If the members cannot be read, the list stays empty.
    if (auto members = env.account->members(room, {"join", "invite"})) {
      for (const snapshot::MemberFacts& member : *members) {
        present.push_back(member.user_id);
      }
    }
    if (rooms::is_notes_room(*env.account, room, me, present)) {
      co_return room;
    }
  }
  json request = notes_room_request();
  auto created = co_await env.client->create_room(std::move(request));
  if (!created) {
    co_return fail(std::move(created.error()).context("create saved"));
  }
  co_return std::move(*created);
}

rt::Task<Result<UserLookup>> look_up_user(const FriendsEnv& env, std::string who) {
  auto user = co_await settings::resolve_user_id(*env.client, std::move(who));
  if (!user) {
    co_return fail(std::move(user.error()));
  }
  auto profile = co_await env.client->profile(*user);
  if (!profile) {
    co_return fail(std::move(profile.error()));
  }
  // A profile without a display name is not an error and falls back to the local part; only a
  // failed fetch ends the lookup.
  auto name = json_read::string_at(*profile, "displayname");
  co_return UserLookup{*user, name ? std::move(*name) : local_part(*user)};
}

}  // namespace brelk::friends
