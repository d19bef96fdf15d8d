/*
 * Gives the invite-link service account the level and membership it needs in the spaces this user
 * owns. The account's id comes from the environment, and an absent or malformed one turns the
 * whole pass into a no-op. The local store decides which spaces need work; the levels to be edited
 * are fetched again just before the write. Raising the level and inviting are independent, so a
 * failed write does not prevent the invitation.
 */
#include "core/servers/link_service.h"

#include <algorithm>

#include "base/env/env.h"
#include "base/text/json_read.h"
#include "core/rooms/levels.h"
#include "core/rooms/space_info.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

// The larger of the invite-link event level (a JSON integer only, else `state_default`), the invite
// level and 1.
std::int64_t required_level(rooms::LocalState& state, const std::string& space_id,
                            const rooms::RoomLevels& levels) {
  const auto event = state.state_event(space_id, "m.room.power_levels", "");
  // The type is tested before reading, so an entry like "50" in quotes counts as absent and
  // `state_default` is used.
  const json listed =
      event ? json_read::at(*event, "content", "events", "org.zorv.brelk.invite_link") : json();
  const std::int64_t link_level =
      listed.is_number_integer() ? listed.get<std::int64_t>() : levels.state_default;
  // With no entry, a `state_default` of 50 and an invite level of 0 the result is 50. If both are
  // 0 it is still 1.
  return std::max({link_level, levels.invite, std::int64_t{1}});
}

}  // namespace

std::optional<std::string> link_service_user_id() {
  auto value = env::get("BRELK_LINK_SERVICE_USER");
  if (!value || !is_user_id(*value)) {
    return std::nullopt;
  }
  return value;
}

rt::Task<void> grant_link_bot_level(ServerEnv env, std::optional<std::string> service_user) {
  const std::string own = own_user_id(*env.client);
  // The leading colon makes the whole server name match: "@a:notexample.org" does not pass for
  // "example.org".
  if (!service_user || !is_user_id(*service_user) || !own.ends_with(":" + server_name_of(*service_user))) {
    co_return;
  }
  auto state = local_state(*env.client);
  if (!state) {
    co_return;
  }
  for (const auto& space : state->joined_rooms()) {
    if (!rooms::room_is_space(*state, space) || rooms::room_is_deleted(*state, space)) {
      continue;
    }
    const rooms::RoomLevels levels = rooms::load_room_levels(*state, space);
    const std::int64_t own_level = levels.user_level(own);
    // Two conditions: the right to change the levels event, and the owner level. A moderator
    // allowed to edit levels is still passed over.
    if (own_level < levels.power_levels || own_level < kOwnerLevel) {
      continue;
    }
    const std::int64_t required = required_level(*state, space, levels);
    // The account is only ever raised; a higher level it already has is kept.
    if (levels.user_level(*service_user) < required) {
      if (auto fetched = co_await fetch_levels(*env.client, space)) {
        json content = *fetched;
        if (!content.contains("users") || !content["users"].is_object()) {
          content["users"] = json::object();
        }
        content["users"][*service_user] = required;
        (void)co_await write_levels_if_changed(env, space, *fetched, std::move(content));
      }
    }
    const auto member = state->state_event(space, "m.room.member", *service_user);
    const auto membership = member ? json_read::text_at(*member, "content", "membership") : std::string();
    // A missing member event gives an empty string and leads to an invitation, as does "leave". A
    // ban stands.
    if (membership != "join" && membership != "invite" && membership != "ban") {
      (void)co_await invite_to_room(*env.client, space, *service_user);
    }
  }
}

}  // namespace brelk::servers
