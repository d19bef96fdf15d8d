/*
 * Turns typed names into user ids and carries invites, leaves and ban listings between the local
 * store and the homeserver. Inviting and leaving first look the space up in the local store, then
 * walk its child rooms. What happens in a single child is discarded, so the outcome rests on the
 * steps for the space itself.
 */
#include "core/servers/membership.h"

#include "base/records/room_id.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/rooms/levels.h"
#include "core/rooms/server_state.h"
#include "core/rooms/space_info.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

// Both loops over a space's children pass silently over an id that is malformed or names a room
// this client does not know.
bool usable_room(const matrix::Client& client, const std::string& id) {
  return records::RoomId::parse(id).has_value() && room_known(client, id);
}

}  // namespace

Result<std::string> resolve_user(std::string_view who, std::string_view own_server) {
  std::string_view name = text::trim_white_space(who);
  // " @@Bob " is trimmed to "@@Bob" and loses both signs here; one "@" is put back below.
  while (name.starts_with('@')) {
    name.remove_prefix(1);
  }
  std::string candidate = name.find(':') != std::string_view::npos
                              ? "@" + std::string(name)
                              : "@" + text::to_lower(name) + ":" + std::string(own_server);
  // The assembled id is what gets checked, so empty input arrives as "@:hs" and is refused here.
  if (!is_user_id(candidate)) {
    return fail("bad user id");
  }
  return candidate;
}

rt::Task<Result<std::string>> invite_to_server(ServerEnv env, std::string space_id, std::string who) {
  matrix::Client& client = *env.client;
  auto user = resolve_user(who, server_name_of(own_user_id(client)));
  if (!user) {
    co_return fail(user.error());
  }
  // Any failed lookup ends the call before an invite has gone out.
  if (auto profile = co_await client.profile(*user); !profile) {
    co_return fail("no such user");
  }
  auto state = local_state(client);
  if (!state || !state->membership(space_id)) {
    co_return fail("unknown room " + space_id);
  }
  if (auto invited = co_await invite_to_room(client, space_id, *user); !invited) {
    co_return fail(invited.error().context("invite to server"));
  }
  // The level comes from the space, not from each channel: at level 0 a channel with minimum 50 is
  // skipped, one without a minimum is not.
  const std::int64_t level = rooms::load_room_levels(*state, space_id).user_level(*user);
  auto children = co_await rooms::fetch_space_children(client, space_id);
  if (!children) {
    co_return fail(children.error());
  }
  for (const auto& child : *children) {
    if (!usable_room(client, child)) {
      continue;
    }
    if (auto minimum = rooms::channel_min_level(*state, child); minimum && level < *minimum) {
      continue;
    }
    (void)co_await invite_to_room(client, child, *user);
  }
  co_return *user;
}

rt::Task<Result<void>> leave_room(ServerEnv env, std::string room_id) {
  matrix::Client& client = *env.client;
  auto state = local_state(client);
  if (!state || !state->membership(room_id)) {
    co_return fail("unknown room " + room_id);
  }
  if (rooms::room_is_space(*state, room_id)) {
    // The children are listed and left while the account is still in the space; a failed listing
    // falls back to the stored one.
    auto children = co_await rooms::fetch_space_children(client, room_id);
    const auto ids = children ? std::move(*children) : rooms::space_child_ids(*state, room_id);
    for (const auto& child : ids) {
      if (usable_room(client, child)) {
        (void)co_await client.leave(child);
      }
    }
  }
  // A failure here does not bring back the channels already left.
  if (auto left = co_await client.leave(room_id); !left) {
    co_return fail(left.error().context("leave"));
  }
  co_return Result<void>();
}

rt::Task<Result<std::vector<SpaceBan>>> space_bans(matrix::Client& client, std::string space_id) {
  auto state = co_await client.get_all_state(std::move(space_id));
  if (!state) {
    co_return fail(state.error().context("bans"));
  }
  std::vector<SpaceBan> bans;
  // A reply that is not an array counts as no bans, not as an error.
  if (!state->is_array()) {
    co_return bans;
  }
  for (const json& event : *state) {
    // The state holds one current member event per user, keyed by that user's id, so a lifted ban
    // no longer matches.
    if (json_read::text_at(event, "type") == "m.room.member" &&
        json_read::text_at(event, "content", "membership") == "ban") {
      bans.push_back(
          {json_read::text_at(event, "state_key"), json_read::text_at(event, "content", "reason")});
    }
  }
  co_return bans;
}

}  // namespace brelk::servers
