/*
 * Turns requested permission levels into power-level content and writes it across a space and its
 * channels, and switches a server between its access modes. Thresholds pass through one fixed key
 * table, which sets their order and range, and then through a per-key writer that edits the JSON
 * in place. The mode switch works from the outside in: levels first, then the space's join rule,
 * its directory listing and finally the public channels. Private channels keep their own invite
 * level and join rule in both paths.
 */
#include "core/servers/thresholds.h"

#include <algorithm>
#include <array>

#include "base/log/log.h"
#include "core/rooms/levels.h"
#include "core/rooms/server_rooms.h"
#include "core/rooms/server_state.h"
#include "core/servers/level_sync.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::servers";
constexpr std::int64_t kHighest = 100;

// Returns a reference into `content`, so writes through it change the room's levels directly. A
// value of another type, such as a string, is replaced by an empty object. `content` itself must
// already be an object, which apply_thresholds ensures.
json& events_object(json& content) {
  if (!content.contains("events") || !content["events"].is_object()) {
    content["events"] = json::object();
  }
  return content["events"];
}

// The keys in the order they are applied, with the lowest level each accepts.
struct Key {
  std::string_view name;
  // For `power` this is 1, so a requested 0 is stored as 1 and level 0 is never enough to change
  // the levels themselves.
  std::int64_t lowest;
};
constexpr std::array<Key, 9> kKeys = {{{"invite", 0},
                                       {"kick", 0},
                                       {"ban", 0},
                                       {"redact", 0},
                                       {"power", 1},
                                       {"channels", 0},
                                       {"pin", 0},
                                       {"mention", 0},
                                       {"voice", 0}}};

// Expects a level already clamped by the caller. A key that matches no branch changes nothing, so
// a new entry in kKeys also needs a branch here.
void apply_key(std::string_view key, std::int64_t level, bool is_space, bool is_private, json& content) {
  if (key == "invite") {
    // A private channel keeps the invite level it has; the space and public channels take the new
    // one.
    if (is_space || !is_private) {
      content["invite"] = level;
    }
    // The link level is written in the space alone, so channels never gain this event entry.
    if (is_space) {
      events_object(content)["org.zorv.brelk.invite_link"] = level;
    }
  } else if (key == "kick" || key == "ban" || key == "redact") {
    content[std::string(key)] = level;
  } else if (key == "power") {
    events_object(content)["m.room.power_levels"] = level;
  } else if (key == "channels") {
    for (const char* type : {"m.space.child", "m.room.name", "m.room.topic", "org.zorv.brelk.channel_access",
                             "org.zorv.brelk.categories"}) {
      events_object(content)[type] = level;
    }
  } else if (key == "pin") {
    events_object(content)["m.room.pinned_events"] = level;
  } else if (key == "mention") {
    // Only the room-mention level is ours to set; the other notification levels stay.
    if (!content.contains("notifications") || !content["notifications"].is_object()) {
      content["notifications"] = json::object();
    }
    content["notifications"]["room"] = level;
  } else if (key == "voice") {
    events_object(content)["org.zorv.brelk.voice_mute"] = level;
  }
}

}  // namespace

void apply_thresholds(const Thresholds& thresholds, bool is_space, bool is_private, json& content) {
  if (!content.is_object()) {
    content = json::object();
  }
  // Done even when no key matches, so the result always carries an `events` object.
  events_object(content);
  // Walking the table instead of the map is what ignores unknown keys. A known key missing from
  // the map leaves its fields as they were. With `ban` at 500 the clamp gives 100, and with `kick`
  // at -5 it gives 0.
  for (const auto& key : kKeys) {
    const auto found = thresholds.find(std::string(key.name));
    if (found != thresholds.end()) {
      apply_key(key.name, std::clamp(found->second, key.lowest, kHighest), is_space, is_private, content);
    }
  }
}

rt::Task<Result<void>> set_space_thresholds(ServerEnv env, std::string space_id, Thresholds thresholds) {
  auto listed = co_await rooms::space_channel_rooms(*env.client, space_id);
  if (!listed) {
    co_return fail(listed.error());
  }
  auto state = local_state(*env.client);
  auto edit = [&](const std::string& room, json& content) {
    // The space is never treated as private. Without a local store a channel counts as public
    // here, so its invite level is written too.
    const bool is_private = room != space_id && state && rooms::channel_is_private(*state, room);
    apply_thresholds(thresholds, room == space_id, is_private, content);
  };
  co_return co_await edit_levels_across(env, *listed, space_id, edit);
}

namespace {

const std::string kJoinRules = "m.room.join_rules";
const std::string kChannelAccess = "org.zorv.brelk.channel_access";

// Private by the local store, else by the homeserver's copy; a failed read counts as public.
rt::Task<bool> channel_private_now(const ServerEnv& env, const std::string& room) {
  // Only a local yes is final. A local no may be out of date, so the homeserver is asked before
  // the channel is treated as public.
  if (auto state = local_state(*env.client); state && rooms::channel_is_private(*state, room)) {
    co_return true;
  }
  auto fetched = co_await rooms::fetch_state_json(*env.client, room, kChannelAccess, kNoKey);
  if (!fetched || !*fetched) {
    co_return false;
  }
  const json& answer = **fetched;
  // The flag is looked for both at the top level of the answer and in its content. Only the
  // boolean true counts; a string "true" does not.
  co_return answer.value("private", json()) == json(true) ||
      rooms::content_of_answer(answer).value("private", json()) == json(true);
}

}  // namespace

// A failure in the levels, the space's join rule or the directory ends the call and leaves the
// earlier steps written. Running it again with the same mode repeats the steps from the start.
rt::Task<Result<void>> set_server_mode(ServerEnv env, std::string space_id, std::string mode) {
  const bool community = mode == "community";
  // This is the only difference between closed and open: both get the `knock` rule and a private
  // listing, but closed asks for the moderator level to invite.
  const std::optional<std::int64_t> invite = mode == "closed" ? kModeratorLevel : 0;
  const std::optional<std::int64_t> no_channels_level;
  if (auto synced = co_await sync_space_channels(env, space_id, invite, no_channels_level); !synced) {
    co_return synced;
  }
  json space_rule = {{"join_rule", community ? "public" : "knock"}};
  if (auto written = co_await rooms::put_state_retrying(*env.client, env.clock, space_id, kJoinRules, kNoKey,
                                                        space_rule);
      !written) {
    co_return written;
  }
  json listing = {{"visibility", community ? "public" : "private"}};
  auto listed_request = matrix::client_request("PUT", {"directory", "list", "room", space_id}, listing);
  if (auto listed = co_await env.client->call(std::move(listed_request)); !listed) {
    co_return fail(listed.error().context("room directory"));
  }
  const json channel_rule =
      community ? json{{"join_rule", "restricted"},
                       {"allow", json::array({{{"type", "m.room_membership"}, {"room_id", space_id}}})}}
                : json{{"join_rule", "invite"}};
  auto rooms_list = co_await rooms::space_channel_rooms(*env.client, space_id);
  if (!rooms_list) {
    co_return fail(rooms_list.error());
  }
  for (const auto& room : *rooms_list) {
    if (room == space_id) {
      continue;
    }
    const bool is_private = co_await channel_private_now(env, room);
    if (is_private) {
      continue;
    }
    auto written =
        co_await rooms::put_state_retrying(*env.client, env.clock, room, kJoinRules, kNoKey, channel_rule);
    // One channel that refuses the rule is logged and passed over, so the remaining channels still
    // get theirs and the call succeeds.
    if (!written) {
      LOG_WARN("channel join rule {}: {}", room, written.error().chain_text());
    }
  }
  co_return Result<void>();
}

}  // namespace brelk::servers
