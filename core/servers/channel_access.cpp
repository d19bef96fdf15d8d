#include "core/servers/channel_access.h"

#include <algorithm>
#include <set>

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/rooms/levels.h"
#include "core/rooms/server_state.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::servers";
const std::string kAccessType = "org.zorv.brelk.channel_access";
const std::string kForumType = "org.zorv.brelk.forum";
const std::string kPrivateReason = "Канал стал приватным";

bool is_voice_channel(rooms::LocalState& state, const std::string& room_id) {
  const auto create = state.state_event(room_id, "m.room.create", "");
  return create && json_read::text_at(*create, "content", "type") == "org.zorv.brelk.voice";
}

// In the channel by the homeserver's member event; the local set decides when that says nothing.
rt::Task<bool> member_in_channel(matrix::Client& client, const std::string& channel_id,
                                 const std::string& user, const std::set<std::string>& local_members) {
  auto answer = co_await rooms::fetch_state_json(client, channel_id, kMemberType, user);
  if (answer && *answer) {
    if (auto membership = json_read::string_at(rooms::content_of_answer(**answer), "membership")) {
      co_return *membership == "join" || *membership == "invite";
    }
  }
  co_return local_members.contains(user);
}

rt::Task<void> member_pass(ServerEnv env, rooms::LocalState& state, const AccessChange& change,
                           const rooms::RoomLevels& space_levels, bool is_private, std::int64_t minimum) {
  matrix::Client& client = *env.client;
  const std::string own = own_user_id(client);
  const auto channel_members = present_members(state, change.channel_id);
  const std::set<std::string> in_channel(channel_members.begin(), channel_members.end());
  for (const auto& member : present_members(state, change.space_id)) {
    if (member == own) {
      continue;
    }
    const std::int64_t level = space_levels.user_level(member);
    const bool in = co_await member_in_channel(client, change.channel_id, member, in_channel);
    if (is_private && in && level < minimum) {
      std::optional<std::string> reason = kPrivateReason;
      auto kicked = co_await client.kick(change.channel_id, member, std::move(reason));
      if (!kicked) {
        LOG_DEBUG("channel access: kick {}: {}", member, kicked.error().chain_text());
      }
    } else if (!in && (!is_private || level >= minimum)) {
      if (auto invited = co_await invite_to_room(client, change.channel_id, member); !invited) {
        LOG_WARN("channel access: invite {}: {}", member, invited.error().chain_text());
      }
    }
  }
}

}  // namespace

std::int64_t stored_min_level(std::optional<std::int64_t> requested) {
  return std::clamp<std::int64_t>(requested.value_or(kModeratorLevel), 1, kOwnerLevel);
}

rt::Task<Result<void>> set_channel_access(ServerEnv env, AccessChange change) {
  matrix::Client& client = *env.client;
  auto state = local_state(client);
  for (const auto* room : {&change.channel_id, &change.space_id}) {
    if (!state || !state->membership(*room)) {
      co_return fail("unknown room " + *room);
    }
  }
  if (change.read_only == true && is_voice_channel(*state, change.channel_id)) {
    co_return fail("a voice channel cannot be read-only");
  }
  const rooms::RoomLevels space_levels = rooms::load_room_levels(*state, change.space_id);
  if (change.is_private) {
    const bool is_private = *change.is_private;
    const std::int64_t minimum = stored_min_level(change.min_level);
    json access = json_read::object_at(
        rooms::event_or_null(state->state_event(change.channel_id, kAccessType, "")), "content");
    access["private"] = is_private;
    if (is_private) {
      access["min_level"] = minimum;
    } else {
      access.erase("min_level");
    }
    if (auto sent = co_await rooms::put_state_retrying(client, env.clock, change.channel_id, kAccessType,
                                                       kNoKey, std::move(access));
        !sent) {
      co_return fail(sent.error());
    }
    auto fetched = co_await fetch_levels(client, change.channel_id);
    if (!fetched) {
      co_return fail(fetched.error());
    }
    json levels = *fetched;
    levels["invite"] = is_private ? kModeratorLevel : space_levels.invite;
    if (auto written = co_await write_levels_if_changed(env, change.channel_id, *fetched, std::move(levels));
        !written) {
      co_return fail(written.error());
    }
    co_await member_pass(env, *state, change, space_levels, is_private, minimum);
  }
  if (change.read_only) {
    auto fetched = co_await fetch_levels(client, change.channel_id);
    if (!fetched) {
      co_return fail(fetched.error());
    }
    json levels = *fetched;
    levels["events_default"] = *change.read_only ? kModeratorLevel : 0;
    if (levels.contains("events") && levels["events"].is_object()) {
      levels["events"].erase("m.room.encrypted");
      levels["events"].erase("m.room.message");
    }
    if (auto written = co_await write_levels_if_changed(env, change.channel_id, *fetched, std::move(levels));
        !written) {
      co_return fail(written.error());
    }
  }
  co_return Result<void>();
}

rt::Task<Result<void>> set_channel_forum(ServerEnv env, std::string channel_id, bool on) {
  json content = {{"on", on}};
  co_return co_await rooms::put_state_retrying(*env.client, env.clock, std::move(channel_id), kForumType,
                                               kNoKey, std::move(content));
}

}  // namespace brelk::servers
