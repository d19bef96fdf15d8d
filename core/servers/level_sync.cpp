/*
 * Carries a new invite level, a new channel-management level or both into a space and its
 * channels, one room at a time. For each room the current levels are fetched, a copy is edited,
 * and old and new content go together to write_levels_if_changed. Private channels keep their
 * invite level. When an invite level was given, a last step changes the space's join rule to knock
 * unless people can already join or ask to.
 */
#include "core/servers/level_sync.h"

#include <set>

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/rooms/levels.h"
#include "core/rooms/server_rooms.h"
#include "core/rooms/server_state.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::servers";
const std::string kJoinRules = "m.room.join_rules";

// Replaces a missing or malformed `events` with an empty object, so that callers can assign a key;
// indexing a string or number by key would throw. The reference points into `content` and lives no
// longer than it.
json& events_object(json& content) {
  if (!content.contains("events") || !content["events"].is_object()) {
    content["events"] = json::object();
  }
  return content["events"];
}

}  // namespace

rt::Task<Result<void>> sync_space_channels(ServerEnv env, std::string space_id,
                                           std::optional<std::int64_t> invite,
                                           std::optional<std::int64_t> channels) {
  matrix::Client& client = *env.client;
  auto listed = co_await rooms::space_channel_rooms(client, space_id);
  if (!listed) {
    co_return fail(listed.error());
  }
  auto state = local_state(client);
  std::set<std::string> private_rooms;
  for (const auto& room : *listed) {
    if (state && rooms::channel_is_private(*state, room)) {
      private_rooms.insert(room);
    }
  }
  auto rooms_now = co_await rooms::space_channel_rooms(client, space_id);
  if (!rooms_now) {
    co_return fail(rooms_now.error());
  }
  for (auto room = rooms_now->rbegin(); room != rooms_now->rend(); ++room) {
    const bool is_space = *room == space_id;
    auto fetched = co_await fetch_levels(client, *room);
    Result<void> written;
    if (fetched) {
      // A state write replaces the whole content, so the edit starts from a full copy that keeps
      // the levels not touched here. `*fetched` stays as it was for the comparison.
      json content = *fetched;
      // With `invite` 50 and no `channels`, an open channel gets `invite` 50, the space gets that
      // and an invite-link level of 50, and a private channel's content stays equal to what was
      // fetched.
      if (invite && (is_space || !private_rooms.contains(*room))) {
        content["invite"] = *invite;
        if (is_space) {
          events_object(content)["org.zorv.brelk.invite_link"] = *invite;
        }
      }
      if (channels && is_space) {
        events_object(content)["m.space.child"] = *channels;
      }
      written = co_await write_levels_if_changed(env, *room, *fetched, std::move(content));
    } else {
      written = fail(fetched.error());
    }
    if (!written && is_space) {
      co_return fail(written.error());
    }
    if (!written) {
      LOG_WARN("server levels: channel {} kept its levels: {}", *room, written.error().chain_text());
    }
  }
  if (!invite) {
    co_return Result<void>();
  }
  // Reached only with an invite level and after the loop, so levels already written remain when
  // this fails.
  if (!state || !state->membership(space_id)) {
    co_return fail("unknown room " + space_id);
  }
  const auto rule = json_read::text_at(
      rooms::event_or_null(state->state_event(space_id, "m.room.join_rules", "")), "content", "join_rule");
  // Other rules, such as invite, are replaced by knock. Public is left alone, since knock would
  // close a space that anyone can join.
  if (rule == "public" || rule == "knock") {
    co_return Result<void>();
  }
  json knock = {{"join_rule", "knock"}};
  co_return co_await rooms::put_state_retrying(client, env.clock, space_id, kJoinRules, kNoKey,
                                               std::move(knock));
}

}  // namespace brelk::servers
