/*
 * Creates group rooms and changes their members and name. Creation resolves and filters the whole
 * invitation list before it sends a single createRoom request, so a bad name leaves no half-made
 * group. The operations on an existing group first require the room to be known locally, then make
 * their server call and add the step's name to an error from it. Groups are marked by the kind
 * "group" and are kept out of `m.direct`.
 */
#include "core/friends/groups.h"

#include <algorithm>

#include "base/text/text.h"
#include "core/rooms/server_rooms.h"
#include "core/servers/server_base.h"
#include "core/settings/ignore_list.h"
#include "platform/matrix/error.h"

namespace brelk::friends {
namespace {

using nlohmann::json;

// Turns a client without local state into the same kind of refusal as a room that is not there.
Result<void> require_known(const FriendsEnv& env, const std::string& room_id) {
  auto state = servers::local_state(*env.client);
  if (!state) {
    return fail("unknown room " + room_id);
  }
  return rooms::require_room(*state, room_id);
}

}  // namespace

// Levels of 0 make the group one of equals: a member without a raised level can invite others,
// rename it, change its avatar and topic, pin messages and take part in calls. With the usual
// state level, the creator alone could do most of this.
json group_room_request(const std::vector<std::string>& invite, const std::optional<std::string>& name) {
  json request = {{"preset", "private_chat"},
                  {"is_direct", false},
                  {"invite", invite},
                  {"creation_content", {{kDmType, "group"}}},
                  {"initial_state",
                   json::array({{{"type", "m.room.encryption"},
                                 {"state_key", ""},
                                 {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}},
                                {{"type", kDmType}, {"state_key", ""}, {"content", {{"kind", "group"}}}}})},
                  {"power_level_content_override",
                   {{"invite", 0},
                    {"events",
                     {{"m.room.name", 0},
                      {"m.room.avatar", 0},
                      {"m.room.topic", 0},
                      {kCallType, 0},
                      {"m.room.pinned_events", 0},
                      {"org.matrix.msc3401.call.member", 0}}}}}};
  // Without a name the key is left out entirely, not sent as null or as an empty string.
  if (name) {
    request["name"] = *name;
  }
  return request;
}

rt::Task<Result<std::string>> create_group(const FriendsEnv& env, std::vector<std::string> users,
                                           std::optional<std::string> name) {
  if (users.empty()) {
    co_return fail("no members");
  }
  // The creator takes one of the ten places, leaving nine. The raw entries are counted before
  // repeats are dropped, so ten times "bob" is refused although it names one person.
  if (users.size() > kGroupLimit - 1) {
    co_return fail("group is full");
  }
  const std::string me = servers::own_user_id(*env.client);
  std::vector<std::string> invite;
  for (std::string& entry : users) {
    auto user = co_await settings::resolve_user_id(*env.client, std::move(entry));
    if (!user) {
      co_return fail(std::move(user.error()));
    }
    // Repeats are found after resolving, so "bob" and "@bob:localhost" give one invitation. If the
    // list holds only the user, the group is created with nobody invited.
    if (*user != me && std::ranges::find(invite, *user) == invite.end()) {
      invite.push_back(std::move(*user));
    }
  }
  std::optional<std::string> room_name;
  if (name) {
    // A name of nothing but white space counts as no name.
    if (auto trimmed = std::string(text::trim_white_space(*name)); !trimmed.empty()) {
      room_name = std::move(trimmed);
    }
  }
  json request = group_room_request(invite, room_name);
  auto created = co_await env.client->create_room(std::move(request));
  if (!created) {
    co_return fail(std::move(created.error()).context("create group"));
  }
  co_return std::move(*created);
}

rt::Task<Result<std::string>> add_to_group(const FriendsEnv& env, std::string room_id, std::string who) {
  if (auto known = require_known(env, room_id); !known) {
    co_return fail(std::move(known.error()));
  }
  // Pending invitations take up places too. With nine joined or invited the tenth is let in, and
  // with ten the call is refused. The count comes from the local store, so it is as fresh as the
  // last sync; if it cannot be read, the invitation goes ahead.
  if (auto members = env.account->members(room_id, {"join", "invite"});
      members && members->size() > kGroupLimit - 1) {
    co_return fail("group is full");
  }
  auto user = co_await settings::resolve_user_id(*env.client, std::move(who));
  if (!user) {
    co_return fail(std::move(user.error()));
  }
  if (auto invited = co_await servers::invite_to_room(*env.client, room_id, *user); !invited) {
    co_return fail(std::move(invited.error()).context("invite to group"));
  }
  co_return std::move(*user);
}

rt::Task<Result<void>> rename_group(const FriendsEnv& env, std::string room_id, std::string name) {
  if (auto known = require_known(env, room_id); !known) {
    co_return fail(std::move(known.error()));
  }
  // Unlike at creation, a name that trims to nothing is still sent, as an empty string.
  json content = {{"name", std::string(text::trim_white_space(name))}};
  auto sent =
      co_await env.client->send_state(room_id, servers::kRoomName, servers::kNoKey, std::move(content));
  if (!sent) {
    co_return fail(std::move(sent.error()).context("rename group"));
  }
  // `send_state` can succeed with a refusal inside, for example a 403, so the status has to be
  // checked apart from the call's own error.
  if (sent->status < 200 || sent->status > 299) {
    co_return fail(matrix::parse_matrix_error(*sent).to_error().context("rename group"));
  }
  co_return Result<void>();
}

rt::Task<Result<void>> leave_group(const FriendsEnv& env, std::string room_id) {
  if (auto known = require_known(env, room_id); !known) {
    co_return fail(std::move(known.error()));
  }
  // Leaving comes before forgetting, because a Matrix server refuses to forget a room the user is
  // still in. The result of forgetting is dropped, since the user is out by then.
  if (auto left = co_await env.client->leave(room_id); !left) {
    co_return fail(std::move(left.error()).context("leave group"));
  }
  (void)co_await env.client->forget(room_id);
  co_return Result<void>();
}

}  // namespace brelk::friends
