/*
 * Decides what becomes of an invitation to the signed-in user and carries the decision out.
 * handle_own_invite first checks that the event is about this user and that the local store shows
 * an invite, then gets a decision from decide_own_invite and joins, leaves or only reports. The
 * decision goes from the specific to the general: direct-message rooms, a space the user knocked
 * on, the automatic policy, rooms listed by joined servers, and last the invite policy. No state
 * is kept here between calls; the facts come from the client's stores, FriendFacts and the
 * homeserver.
 */
#include "core/invite_links/own_invite.h"

#include "base/text/json_read.h"
#include "core/invite_links/join.h"
#include "core/rooms/levels.h"
#include "core/rooms/server_state.h"
#include "core/rooms/space_assets.h"
#include "platform/matrix/sync_context.h"

namespace brelk::invite_links {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using records::InvitePolicy;

// The pause before each pass over the joined servers. The last pass starts at least 4 seconds
// after the first (1200 + 2800 ms), so a room that its server lists a little late is still found.
constexpr std::chrono::milliseconds kServerPassWaits[] = {0ms, 1200ms, 2800ms};
constexpr int kJoinTries = 5;
constexpr auto kJoinStep = 300ms;

const std::string kCreateType = "m.room.create";
const std::string kDmType = "org.zorv.brelk.dm";

std::optional<std::string> inviter_of(const matrix::Client& client, const std::string& room_id) {
  auto store = servers::local_state(client);
  if (!store) {
    return std::nullopt;
  }
  return rooms::inviter_id(*store, room_id, servers::own_user_id(client));
}

// An unknown inviter or a missing local store counts as no shared room, which by_policy turns into
// a decline under the shared policy.
bool inviter_shares_a_room(const matrix::Client& client, const std::optional<std::string>& inviter) {
  auto store = servers::local_state(client);
  return inviter && store && rooms::member_has_joined(*store, store->joined_rooms(), *inviter);
}

InviteDecision by_policy(InvitePolicy policy, const matrix::Client& client,
                         const std::optional<std::string>& inviter) {
  switch (policy) {
    case InvitePolicy::auto_:
      return InviteDecision::join;
    case InvitePolicy::everyone:
      return InviteDecision::ask;
    case InvitePolicy::shared:
      return inviter_shares_a_room(client, inviter) ? InviteDecision::ask : InviteDecision::decline;
    // Leaves the switch for the decline below, which also answers a value that matches no case.
    case InvitePolicy::nobody:
      break;
  }
  return InviteDecision::decline;
}

// None means the room is no direct-message room and the caller goes on with its other rules; a
// value is final.
std::optional<InviteDecision> dm_invite_decision(matrix::Client& client, FriendFacts& friends,
                                                 const std::string& room_id, const json& member) {
  const std::string kind = room_dm_kind(client, room_id);
  // as_bool gives an optional, so the comparison holds only for a flag that is present and true.
  const bool direct =
      kind == "chat" || json_read::as_bool(json_read::at(member, "content", "is_direct")) == true;
  if (!direct && kind != "group" && kind != "friend") {
    return std::nullopt;
  }
  const auto inviter = inviter_of(client, room_id);
  const InvitePolicy policy = friends.invite_policy(servers::own_user_id(client));
  // One entry must match both the inviter and the test. The scan goes on past an entry that fails
  // the test, since a later one with the same partner may pass.
  auto partner_with = [&](auto&& test) {
    if (!inviter) {
      return false;
    }
    for (const auto& entry : friends.dm_rooms(client)) {
      if (entry.partner == *inviter && test(entry)) {
        return true;
      }
    }
    return false;
  };
  // This joins under the everyone and shared policies too, where by_policy would ask at most.
  // Under nobody the group falls through to by_policy and is declined.
  if (kind == "group" && policy != InvitePolicy::nobody &&
      partner_with([](const rooms::DmRoomEntry& entry) { return entry.relation == 1; })) {
    return InviteDecision::join;
  }
  if (kind == "friend") {
    // A friend request is never joined by itself.
    if (partner_with([](const rooms::DmRoomEntry& entry) { return entry.joined && entry.relation == 2; })) {
      // Stands before the policy test, so the user is asked here even under nobody.
      return InviteDecision::ask;
    }
    return policy == InvitePolicy::nobody ? InviteDecision::decline : InviteDecision::ask;
  }
  return by_policy(policy, client, inviter);
}

}  // namespace

std::string room_dm_kind(const matrix::Client& client, const std::string& room_id) {
  auto sync = client.sync_context();
  if (!sync) {
    return {};
  }
  auto& store = sync->stores().state();
  using matrix::store::StateForm;
  // The form outranks the event type: a stripped direct-message event is used before a full create
  // event is looked at. Within one form the create event's mark wins.
  for (auto form : {StateForm::stripped, StateForm::full}) {
    if (auto create = store.state_event(room_id, kCreateType, "", form); create && *create) {
      if (auto kind = json_read::string_at(**create, "content", kDmType)) {
        return *kind;
      }
    }
    if (auto dm = store.state_event(room_id, kDmType, "", form); dm && *dm) {
      return json_read::text_at(**dm, "content", "kind");
    }
  }
  return {};
}

bool has_knocked(const matrix::Client& client, const std::string& room_id) {
  const json knocks = read_knocks(client);
  return json_read::object_at(knocks, "rooms").contains(room_id);
}

// Asks for the children of one joined space after another and stops at the first that names the
// room. A listing that fails is passed over like one without the room.
rt::Task<bool> in_joined_server(matrix::Client& client, std::string room_id) {
  auto store = servers::local_state(client);
  if (!store) {
    co_return false;
  }
  for (const std::string& joined : store->joined_rooms()) {
    // Only servers: a direct-message partner who may name children of a shared room must not make the
    // user join whatever that partner invites them to.
    if (!rooms::room_is_space(*store, joined)) {
      continue;
    }
    auto children = co_await rooms::fetch_space_children(client, joined);
    if (children && std::find(children->begin(), children->end(), room_id) != children->end()) {
      co_return true;
    }
  }
  co_return false;
}

rt::Task<InviteDecision> decide_own_invite(servers::ServerEnv env, FriendFacts& friends, std::string room_id,
                                           json member) {
  matrix::Client& client = *env.client;
  if (auto dm = dm_invite_decision(client, friends, room_id, member)) {
    co_return *dm;
  }
  auto store = servers::local_state(client);
  const bool space = store && rooms::room_is_space(*store, room_id);
  // Both are needed: a knock recorded for a room the store does not show as a space does not join
  // it.
  if (space && has_knocked(client, room_id)) {
    co_return InviteDecision::join;
  }
  const InvitePolicy policy = friends.invite_policy(servers::own_user_id(client));
  // Answered before the passes below, because they could only give the same join after more
  // requests and waiting.
  if (policy == InvitePolicy::auto_) {
    co_return InviteDecision::join;
  }
  for (const auto wait : kServerPassWaits) {
    if (wait > 0ms) {
      const rt::Clock::Duration pause = wait;
      co_await env.clock.sleep_for(pause);
    }
    if (co_await in_joined_server(client, room_id)) {
      co_return InviteDecision::join;
    }
  }
  // The automatic policy has returned above, so this gives ask or decline. The nobody policy takes
  // effect only here, after a knocked space or a room of a joined server has been let in.
  co_return by_policy(policy, client, inviter_of(client, room_id));
}

// The task suspends, so it owns its copies of room_id and member; friends is held by reference and
// must outlive it.
rt::Task<void> handle_own_invite(servers::ServerEnv env, FriendFacts& friends, std::string room_id,
                                 json member, rt::UnboundedSender<state::ClientEvent> events) {
  const std::string me = servers::own_user_id(*env.client);
  auto store = servers::local_state(*env.client);
  // The test for an empty user id comes first because an event without a state key also reads as
  // empty text and would otherwise match.
  if (me.empty() || json_read::text_at(member, "state_key") != me || !store ||
      store->membership(room_id) != "invite") {
    co_return;
  }
  const InviteDecision decision = co_await decide_own_invite(env, friends, room_id, member);
  if (decision == InviteDecision::ask) {
    events.send(state::InvitePendingEvent{room_id});
    co_return;
  }
  if (decision == InviteDecision::decline) {
    (void)co_await env.client->leave(room_id);
    events.send(state::InviteDeclinedEvent{room_id});
    co_return;
  }
  // The pause grows with the attempt: 300 ms after the first failure, 600 ms after the second.
  // AddedToRoomEvent is sent only once a join has succeeded.
  for (int attempt = 1; attempt <= kJoinTries; ++attempt) {
    if (co_await env.client->join(room_id)) {
      events.send(state::AddedToRoomEvent{room_id});
      co_return;
    }
    const rt::Clock::Duration pause = attempt * kJoinStep;
    co_await env.clock.sleep_for(pause);
  }
}

}  // namespace brelk::invite_links
