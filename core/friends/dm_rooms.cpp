/*
 * Builds the createRoom body for a direct room, sends it, and takes the user into rooms they were
 * invited to. The accept path reads membership and kind first, joins, waits for the local store to
 * show the join, lists the room in `m.direct`, and then decides whether the user's marker has to
 * be written. Marker writes after creation go through `set_friend_marker`, while a new room can
 * carry the marker in its initial state.
 */
#include "core/friends/dm_rooms.h"

#include "core/friends/dm_model.h"
#include "core/rooms/server_state.h"
#include "core/servers/server_base.h"
#include "core/snapshot/rooms.h"
#include "core/state/app_state.h"

namespace brelk::friends {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Ten checks 200 ms apart bound the wait after a join to about two seconds.
inline constexpr int kJoinChecks = 10;
inline constexpr std::chrono::milliseconds kJoinCheckWait{200};

json encryption_event() {
  return {
      {"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}};
}

}  // namespace

json dm_room_request(const std::string& me, const std::string& partner, const std::string& kind,
                     bool with_marker, std::uint64_t now_ms) {
  json initial = json::array(
      {encryption_event(), {{"type", kDmType}, {"state_key", ""}, {"content", {{"kind", kind}}}}});
  // Putting the marker in the initial state means the room never exists without it and needs no
  // second request that could fail.
  if (with_marker) {
    initial.push_back(
        {{"type", kFriendType}, {"state_key", me}, {"content", {{"friend", true}, {"ts", now_ms}}}});
  }
  // Level 0 lets the invited partner, who has no raised level, write their own friend marker, pins
  // and call state. State events otherwise need a higher level by default, so an accepting partner
  // could not answer with a marker.
  return {{"preset", "private_chat"},
          {"is_direct", true},
          {"invite", json::array({partner})},
          {"creation_content", {{kDmType, kind}}},
          {"initial_state", std::move(initial)},
          {"power_level_content_override",
           {{"events",
             {{kFriendType, 0},
              {kCallType, 0},
              {"m.room.pinned_events", 0},
              {"org.matrix.msc3401.call.member", 0}}}}}};
}

rt::Task<Result<std::string>> create_dm_room(const FriendsEnv& env, std::string partner, std::string kind,
                                             bool with_marker) {
  json request =
      dm_room_request(own_id(env), partner, kind, with_marker, state::now_ms(env.clock.system_now()));
  auto created = co_await env.client->create_room(std::move(request));
  if (!created) {
    co_return fail(std::move(created.error()).context("create dm"));
  }
  (void)co_await env.direct.add(*env.client, partner, *created);
  co_return std::move(*created);
}

rt::Task<Result<void>> set_friend_marker(const FriendsEnv& env, std::string room_id, bool is_friend) {
  json content = {{"friend", is_friend}, {"ts", state::now_ms(env.clock.system_now())}};
  const std::string me = own_id(env);
  co_return co_await rooms::put_state_retrying(*env.client, env.clock, room_id, kFriendType, me,
                                               std::move(content));
}

rt::Task<Result<void>> accept_dm_invite(const FriendsEnv& env, std::string room_id) {
  if (!servers::room_known(*env.client, room_id)) {
    co_return fail("unknown room " + room_id);
  }
  // Read before joining, because the join changes the membership and the marker decision below
  // depends on how the user came in.
  const bool invited = own_membership(env, room_id) == "invite";
  const std::string kind = snapshot::dm_kind(*env.account, room_id);
  // A group has no single partner, so it gets neither an `m.direct` entry nor a marker. Accepting
  // one already joined does nothing and succeeds.
  if (kind == "group") {
    if (invited) {
      if (auto joined = co_await env.client->join(room_id); !joined) {
        co_return fail(std::move(joined.error()).context("join group"));
      }
    }
    co_return Result<void>();
  }
  const std::optional<std::string> partner = dm_partner(env, room_id);
  if (invited) {
    if (auto joined = co_await env.client->join(room_id); !joined) {
      co_return fail(std::move(joined.error()).context("join dm"));
    }
    // The server's answer to the join can arrive before the local store has synced it. Running out
    // of checks is not an error; the steps below go on regardless.
    for (int check = 0; check < kJoinChecks && own_membership(env, room_id) != "join"; ++check) {
      co_await env.clock.sleep_for(kJoinCheckWait);
    }
  }
  if (partner) {
    (void)co_await env.direct.add(*env.client, *partner, room_id);
  }
  const std::string me = own_id(env);
  const auto own = rooms::friend_marker(*env.account, room_id, me);
  // A marker that is already true is left alone, so accepting twice does not rewrite its
  // timestamp.
  if (own && own->is_friend) {
    co_return Result<void>();
  }
  const auto theirs = partner ? rooms::friend_marker(*env.account, room_id, *partner) : std::nullopt;
  // For a "chat" invitation with the partner's marker true, both conditions are false and nothing
  // is written. Accepting again once joined makes `invited` false, so the same marker now counts
  // as a request and is answered.
  const bool friend_invitation = invited && kind == "friend";
  const bool answers_request = !invited && theirs && theirs->is_friend;
  if (friend_invitation || answers_request) {
    co_return co_await set_friend_marker(env, room_id, true);
  }
  co_return Result<void>();
}

}  // namespace brelk::friends
