/*
 * Gives the other server operations the client's ids, its local store and a shared way to change a
 * room's power levels. Levels follow one path: they are read from the homeserver, a copy is
 * edited, the creator rule strips users who must not be listed, and the copy is put back only if
 * it differs from what was fetched. The homeserver supplies the levels while the local store
 * supplies the facts about creators, so the rule is skipped when no store is attached.
 */
#include "core/servers/server_base.h"

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/rooms/levels.h"
#include "core/rooms/server_state.h"
#include "platform/matrix/encryption.h"
#include "platform/matrix/sync_context.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::servers";
constexpr std::size_t kLongestUserId = 255;

}  // namespace

std::string own_user_id(const matrix::Client& client) {
  return client.user_id().value_or(std::string());
}

// The first colon splits, so a port stays with the name: "@a:host:8448" gives "host:8448". Text
// without a colon gives an empty string.
std::string server_name_of(std::string_view user_id) {
  const auto colon = user_id.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(user_id.substr(colon + 1));
}

std::optional<rooms::StoreState> local_state(const matrix::Client& client) {
  auto sync = client.sync_context();
  if (!sync) {
    return std::nullopt;
  }
  return rooms::StoreState(sync->stores().state());
}

bool room_known(const matrix::Client& client, const std::string& room_id) {
  auto state = local_state(client);
  // A client without a store answers false, just as it does for an unknown room.
  return state && state->membership(room_id).has_value();
}

bool is_user_id(std::string_view text) {
  if (text.size() > kLongestUserId || !text.starts_with('@')) {
    return false;
  }
  const auto colon = text.find(':');
  // The colon must sit at index 2 or later: "@a:x" passes, "@:x" fails with its colon at 1, and
  // "@a:" fails for its empty server name.
  if (colon == std::string_view::npos || colon < 2 || colon + 1 == text.size()) {
    return false;
  }
  return std::ranges::none_of(text, [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20; the cast
    // keeps non-ASCII text acceptable.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

std::vector<std::string> present_members(rooms::LocalState& state, const std::string& room_id) {
  std::vector<std::string> members;
  for (const rooms::StateEvent& stored : state.state_events(room_id, "m.room.member")) {
    const nlohmann::json& event = *stored;
    const auto membership = json_read::text_at(event, "content", "membership");
    // The state key names the member, so an event without a text one is skipped.
    auto user = json_read::string_at(event, "state_key");
    if (user && (membership == "join" || membership == "invite")) {
      members.push_back(std::move(*user));
    }
  }
  return members;
}

rt::Task<Result<json>> fetch_levels(matrix::Client& client, std::string room_id) {
  auto answer = co_await rooms::fetch_state_json(client, std::move(room_id), kPowerLevels, kNoKey);
  if (!answer) {
    co_return fail(answer.error());
  }
  // The request worked but the room has no such event. An object rather than null lets callers
  // index the result by key.
  if (!*answer) {
    co_return json::object();
  }
  json content = rooms::content_of_answer(**answer);
  co_return content.is_object() ? content : json::object();
}

void apply_creator_rule(rooms::LocalState& state, const std::string& room_id, json& content) {
  // The contains test must come first: operator[] would insert a null `users`, and the later
  // comparison would take that for a change.
  if (!content.contains("users") || !content["users"].is_object()) {
    return;
  }
  drop_level_users(content, creators_outside_levels(state, room_id));
}

std::vector<std::string> creators_outside_levels(rooms::LocalState& state, const std::string& room_id) {
  if (!rooms::creators_outrank_levels(state, room_id)) {
    return {};
  }
  return rooms::room_creators(state, room_id);
}

void drop_level_users(json& content, const std::vector<std::string>& users) {
  if (!content.contains("users") || !content["users"].is_object()) {
    return;
  }
  for (const auto& user : users) {
    // Erasing a user who is not in the map does nothing, so the list may name users without a
    // level.
    content["users"].erase(user);
  }
}

rt::Task<Result<void>> write_levels_if_changed(const ServerEnv& env, std::string room_id, const json& fetched,
                                               json edited) {
  // The rule runs before the comparison, so an edit that merely lists an outranking creator ends
  // equal to the fetched levels and sends nothing.
  if (auto state = local_state(*env.client)) {
    apply_creator_rule(*state, room_id, edited);
  }
  co_return co_await put_levels_if_changed(env, std::move(room_id), fetched, std::move(edited));
}

rt::Task<Result<void>> put_levels_if_changed(const ServerEnv& env, std::string room_id, const json& fetched,
                                             json edited) {
  if (edited == fetched) {
    co_return Result<void>();
  }
  co_return co_await rooms::put_state_retrying(*env.client, env.clock, std::move(room_id), kPowerLevels,
                                               kNoKey, std::move(edited));
}

rt::Task<Result<bool>> set_event_level(const ServerEnv& env, std::string room_id, std::string event_type,
                                       std::int64_t level) {
  auto fetched = co_await fetch_levels(*env.client, room_id);
  if (!fetched) {
    co_return fail(std::move(fetched.error()));
  }
  json edited = *fetched;
  // operator[] creates a missing `events` as null, so this one test covers both an absent map and
  // one of the wrong type.
  if (!edited["events"].is_object()) {
    edited["events"] = json::object();
  }
  edited["events"][event_type] = level;
  if (auto state = local_state(*env.client)) {
    apply_creator_rule(*state, room_id, edited);
  }
  // With m.room.name already at 50, asking for 50 again ends here with false unless the creator
  // rule removed someone; asking for 0 goes on to the write and answers true.
  if (edited == *fetched) {
    co_return false;
  }
  auto written = co_await rooms::put_state_retrying(*env.client, env.clock, std::move(room_id), kPowerLevels,
                                                    kNoKey, std::move(edited));
  if (!written) {
    co_return fail(std::move(written.error()));
  }
  co_return true;
}

rt::Task<Result<void>> edit_levels_across(const ServerEnv& env, const std::vector<std::string>& rooms_list,
                                          const std::string& space_id, LevelsEdit edit) {
  // Rooms are handled one after another. The list and the space id are held by reference and must
  // outlive the task.
  for (const auto& room : rooms_list) {
    auto fetched = co_await fetch_levels(*env.client, room);
    Result<void> written;
    if (!fetched) {
      written = fail(fetched.error());
    } else {
      json content = *fetched;
      edit(room, content);
      written = co_await write_levels_if_changed(env, room, *fetched, std::move(content));
    }
    // The space's failure ends the loop: rooms listed before it keep their new levels, and rooms
    // after it are not touched.
    if (!written && room == space_id) {
      co_return fail(written.error());
    }
    if (!written) {
      LOG_WARN("levels of {}: {}", room, written.error().chain_text());
    }
  }
  co_return Result<void>();
}

rt::Task<Result<void>> invite_to_room(matrix::Client& client, std::string room_id, std::string user_id) {
  co_return co_await matrix::invite_with_room_history(client, std::move(room_id), std::move(user_id));
}

}  // namespace brelk::servers
