#include "core/voice/session_upkeep.h"

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/rooms/levels.h"
#include "core/rooms/server_rooms.h"
#include "core/rooms/server_state.h"
#include "core/voice/member_upkeep.h"

namespace brelk::voice {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::upkeep";
const std::string kPowerLevels = "m.room.power_levels";
const std::string kInviteLink = "org.zorv.brelk.invite_link";

using nlohmann::json;

std::vector<std::string> joined_of_type(const matrix::Client& client, std::string_view type) {
  std::vector<std::string> found;
  auto store = servers::local_state(client);
  if (!store) {
    return found;
  }
  for (const std::string& room : store->joined_rooms()) {
    auto create = store->state_event(room, "m.room.create", "");
    if (create && json_read::text_at(*create, "content", "type") == type) {
      found.push_back(room);
    }
  }
  return found;
}

// The `content` of a stored state event, when it has one.
std::optional<json> local_content(rooms::LocalState& state, const std::string& room,
                                  const std::string& type) {
  auto event = state.state_event(room, type, "");
  if (!event || !event->contains("content") || !(*event)["content"].is_object()) {
    return std::nullopt;
  }
  return (*event)["content"];
}

json& events_of(json& content) {
  if (!content.contains("events") || !content["events"].is_object()) {
    content["events"] = json::object();
  }
  return content["events"];
}

}  // namespace

std::vector<RaisedRoom> rooms_to_raise_mod_power(rooms::LocalState& state,
                                                 const std::vector<std::string>& rooms,
                                                 const std::string& own_user_id) {
  std::vector<RaisedRoom> raised;
  for (const std::string& room : rooms) {
    if (!local_content(state, room, kPowerLevels)) {
      continue;
    }
    const rooms::RoomLevels levels = rooms::load_room_levels(state, room);
    if (levels.power_levels <= servers::kModeratorLevel ||
        levels.user_level(own_user_id) < levels.power_levels) {
      continue;
    }
    raised.push_back(RaisedRoom{room, servers::creators_outside_levels(state, room)});
  }
  return raised;
}

std::vector<std::string> joined_spaces(const matrix::Client& client) {
  return joined_of_type(client, "m.space");
}

std::vector<std::string> joined_voice_channels(const matrix::Client& client) {
  return joined_of_type(client, "org.zorv.brelk.voice");
}

rt::Task<Result<bool>> sync_invite_link_level(servers::ServerEnv env, std::string space_id) {
  auto store = servers::local_state(*env.client);
  if (!store || !servers::room_known(*env.client, space_id)) {
    co_return fail("unknown room " + space_id);
  }
  auto levels_content = local_content(*store, space_id, kPowerLevels);
  if (!levels_content || json_read::at(*levels_content, "events").contains(kInviteLink)) {
    co_return false;
  }
  const rooms::RoomLevels levels = rooms::load_room_levels(*store, space_id);
  const std::int64_t own = levels.user_level(servers::own_user_id(*env.client));
  if (own < levels.power_levels) {
    co_return false;
  }
  auto fetched = co_await servers::fetch_levels(*env.client, space_id);
  if (!fetched) {
    co_return fail(std::move(fetched.error()));
  }
  json edited = *fetched;
  events_of(edited)[kInviteLink] = levels.invite;
  if (auto written = co_await servers::write_levels_if_changed(env, space_id, *fetched, std::move(edited));
      !written) {
    co_return fail(std::move(written.error()));
  }
  if (own < levels.join_rules) {
    co_return true;
  }
  json rule = local_content(*store, space_id, "m.room.join_rules").value_or(json::object());
  const std::string current = json_read::text_at(rule, "join_rule");
  if (current == "knock" || current == "public") {
    co_return true;
  }
  // Only the rule changes: a restricted server keeps its `allow` list and whatever else the content says.
  rule["join_rule"] = "knock";
  auto knocked = co_await rooms::put_state_retrying(*env.client, env.clock, space_id, "m.room.join_rules", "",
                                                    std::move(rule));
  if (!knocked) {
    co_return fail(std::move(knocked.error()));
  }
  co_return true;
}

rt::Task<Result<bool>> ensure_mod_power(servers::ServerEnv env, std::string space_id) {
  auto rooms_list = co_await rooms::space_channel_rooms(*env.client, space_id);
  if (!rooms_list) {
    co_return fail(std::move(rooms_list.error()));
  }
  auto store = servers::local_state(*env.client);
  if (!store) {
    co_return false;
  }
  // Every room's local facts are read before the first request: the store is shared with the sync, which
  // stores the echo of each write, and a read between the requests would wait for that.
  const std::vector<RaisedRoom> rooms_to_raise =
      rooms_to_raise_mod_power(*store, *rooms_list, servers::own_user_id(*env.client));
  bool changed = false;
  for (const RaisedRoom& raised : rooms_to_raise) {
    const std::string& room = raised.room;
    Result<void> written;
    auto fetched = co_await servers::fetch_levels(*env.client, room);
    if (!fetched) {
      written = fail(std::move(fetched.error()));
    } else {
      json edited = *fetched;
      events_of(edited)[kPowerLevels] = servers::kModeratorLevel;
      servers::drop_level_users(edited, raised.creators_dropped);
      const bool edits = edited != *fetched;
      written = co_await servers::put_levels_if_changed(env, room, *fetched, std::move(edited));
      changed = changed || (written && edits);  // only a written edit changed the room
    }
    if (!written && room == space_id) {
      co_return fail(std::move(written.error()));
    }
    if (!written) {
      LOG_WARN("ensure_mod_power {}: {}", room, written.error().chain_text());
    }
  }
  co_return changed;
}

rt::Task<void> repair_community_rooms(servers::ServerEnv env) {
  for (const std::string& room : joined_voice_channels(*env.client)) {
    auto allowed = co_await ensure_call_member_allowed(env.client, room);
    if (allowed && *allowed) {
      LOG_INFO("call.member allowed in {}", room);
    }
  }
  for (const std::string& space : joined_spaces(*env.client)) {
    if (auto synced = co_await sync_invite_link_level(env, space); synced && *synced) {
      LOG_INFO("invite links follow invite level in {}", space);
    }
    if (auto moderated = co_await ensure_mod_power(env, space); moderated && *moderated) {
      LOG_INFO("moderators can time out in {}", space);
    }
  }
}

SessionUpkeep::SessionUpkeep(rt::Clock& clock, state::VoiceLink& voice) : clock_(clock), voice_(voice) {}

rt::Task<void> SessionUpkeep::run_session_upkeep(state::Brelk brelk) {
  std::shared_ptr<matrix::Client> client;
  {
    auto state = co_await brelk->lock();
    client = state->client;
  }
  if (client) {
    // Named: g++ 12 destroys a braced temporary twice when it is passed into a co_await.
    servers::ServerEnv env{client, clock_};
    co_await repair_community_rooms(env);
  }
  while (true) {
    {
      auto state = co_await brelk->lock();
      client = state->client;
    }
    if (!client) {
      co_return;
    }
    for (const std::string& room : joined_voice_channels(*client)) {
      co_await voice_.check_voice_elsewhere(brelk, room);
    }
    client.reset();
    co_await clock_.sleep_for(kVoiceElsewhereInterval);
  }
}

}  // namespace brelk::voice
