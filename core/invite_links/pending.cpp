/*
 * Carries out the user's answer to a pending invitation: accepting joins the room, declining
 * leaves it. For a space, both go on to the invitations already held for its child rooms, matching
 * the store's invited rooms against the children the homeserver names. Accepting reads the
 * children after the join, declining before the leave. A failure on the room itself is returned,
 * while results for the child rooms do not change the outcome.
 */
#include "core/invite_links/pending.h"

#include <algorithm>

#include "base/records/room_id.h"
#include "base/text/json_read.h"
#include "core/rooms/levels.h"
#include "core/rooms/server_state.h"
#include "core/rooms/space_assets.h"
#include "platform/matrix/store/room_info.h"
#include "platform/matrix/sync_context.h"

namespace brelk::invite_links {
namespace {

using namespace std::chrono_literals;

constexpr int kChildLooks = 5;
constexpr auto kChildLookPause = 300ms;

// Checks the id's form and then that the client knows the room, so a bad or outdated id fails
// before the homeserver is asked to join or leave.
Result<std::string> known_room(const matrix::Client& client, std::string_view text) {
  auto id = records::RoomId::parse(text);
  if (!id) {
    return fail(id.error());
  }
  std::string room(id->str());
  if (!servers::room_known(client, room)) {
    return fail("приглашение уже неактуально");
  }
  return room;
}

// A copy of the ids, so the callers can join or leave while walking it. Without a sync context, or
// when the store cannot be read, it is empty and no child room is touched.
std::vector<std::string> invited_rooms(const matrix::Client& client) {
  std::vector<std::string> invited;
  auto sync = client.sync_context();
  if (!sync) {
    return invited;
  }
  auto rooms = sync->stores().state().rooms("invite");
  if (rooms) {
    for (const auto& room : *rooms) {
      invited.push_back(room.room_id);
    }
  }
  return invited;
}

bool marked_direct(const matrix::Client& client, const std::string& room_id) {
  auto sync = client.sync_context();
  return sync && matrix::store::marked_direct(sync->stores().state(), room_id);
}

// The space's children as the homeserver lists them: up to five looks, 300 ms apart, while none come.
rt::Task<std::vector<std::string>> look_for_children(const servers::ServerEnv& env,
                                                     const std::string& space) {
  // A failed request and an empty list are treated alike, since the children may not be visible
  // right after the join. A space that has none costs all five looks and about 1.5 seconds of
  // pauses.
  for (int look = 0; look < kChildLooks; ++look) {
    auto children = co_await rooms::fetch_space_children(*env.client, space);
    if (children && !children->empty()) {
      co_return *children;
    }
    const rt::Clock::Duration pause = kChildLookPause;
    co_await env.clock.sleep_for(pause);
  }
  co_return std::vector<std::string>{};
}

// The children a space names, as its hierarchy shows them to an invited user; none when it cannot be seen.
rt::Task<std::vector<std::string>> invited_space_children(matrix::Client& client, const std::string& space) {
  std::vector<std::string> children;
  auto tree = co_await client.hierarchy(space);
  if (!tree) {
    co_return children;
  }
  for (const auto& entry : json_read::array_at(*tree, "rooms")) {
    // The hierarchy also lists rooms below the space. Only the space's own entry is read, so the
    // children of a nested space are not taken for its own.
    if (json_read::text_at(entry, "room_id") != space) {
      continue;
    }
    for (const auto& child : json_read::array_at(entry, "children_state")) {
      // In a space's child events the state key is the child's room id.
      if (auto key = json_read::string_at(child, "state_key")) {
        children.push_back(std::move(*key));
      }
    }
  }
  co_return children;
}

bool is_space(const matrix::Client& client, const std::string& room_id) {
  auto store = servers::local_state(client);
  return store && rooms::room_is_space(*store, room_id);
}

}  // namespace

rt::Task<Result<void>> accept_invitation(servers::ServerEnv env, std::string room_id) {
  auto room = known_room(*env.client, room_id);
  if (!room) {
    co_return fail(room.error());
  }
  const bool space = is_space(*env.client, *room);
  auto joined = co_await env.client->join(*room);
  if (!joined) {
    co_return fail(std::move(joined.error()).context("join"));
  }
  if (!space) {
    co_return Result<void>();
  }
  const std::vector<std::string> children = co_await look_for_children(env, *room);
  for (const std::string& invited : invited_rooms(*env.client)) {
    // Joins only rooms that are both invited and children: with invitations to A and B and
    // children B and C, only B is joined.
    if (std::find(children.begin(), children.end(), invited) != children.end()) {
      (void)co_await env.client->join(invited);
    }
  }
  co_return Result<void>();
}

rt::Task<Result<void>> decline_invitation(servers::ServerEnv env, std::string room_id) {
  auto room = known_room(*env.client, room_id);
  if (!room) {
    co_return fail(room.error());
  }
  const std::string me = servers::own_user_id(*env.client);
  auto store = servers::local_state(*env.client);
  const bool space = store && rooms::room_is_space(*store, *room);
  // The inviter and the children are gathered before the leave, because afterwards the space may
  // no longer show them.
  const auto inviter = store ? rooms::inviter_id(*store, *room, me) : std::nullopt;
  // Only the server's own channels go with it: another server's invitation from the same person is
  // the user's to answer.
  std::vector<std::string> children;
  if (space && inviter) {
    children = co_await invited_space_children(*env.client, *room);
  }
  auto left = co_await env.client->leave(*room);
  // A failed leave returns before any child invitation is declined, so the answer is not half
  // carried out.
  if (!left) {
    co_return fail(std::move(left.error()).context("decline"));
  }
  // Without a known inviter there is nobody to match the child invitations against, so they stay.
  if (!space || !inviter || !store) {
    co_return Result<void>();
  }
  for (const std::string& invited : invited_rooms(*env.client)) {
    // An invitation is declined only if it is no space, is not marked direct, is a child of this
    // space and came from the same inviter. A room whose inviter is unknown differs from the known
    // one and stays.
    if (rooms::room_is_space(*store, invited) || marked_direct(*env.client, invited) ||
        std::find(children.begin(), children.end(), invited) == children.end() ||
        rooms::inviter_id(*store, invited, me) != inviter) {
      continue;
    }
    (void)co_await env.client->leave(invited);
  }
  co_return Result<void>();
}

}  // namespace brelk::invite_links
