#include "core/voice/session_upkeep.h"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <set>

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

// The servers' own repairs that run at once. One after the other, a large account's took seconds, each
// server's echo a record of its own pushed to the page; side by side they end in a few syncs.
constexpr std::size_t kServerRepairLanes = 8;

struct ServerRepairRun {
  std::vector<ServerRepair> repairs;
  std::vector<Result<ServerRepaired>> results;
  std::atomic<std::size_t> next = 0;
};

rt::Task<void> repair_servers_lane(servers::ServerEnv env, std::shared_ptr<ServerRepairRun> run) {
  for (std::size_t at = run->next++; at < run->repairs.size(); at = run->next++) {
    run->results[at] = co_await repair_server(env, std::move(run->repairs[at]));
  }
}

// Each server's repair result, in the order of `repairs`.
rt::Task<std::vector<Result<ServerRepaired>>> repair_servers(servers::ServerEnv env,
                                                             std::vector<ServerRepair> repairs) {
  namespace asio = boost::asio;
  auto run = std::make_shared<ServerRepairRun>();
  run->results.resize(repairs.size(), Result<ServerRepaired>{});
  run->repairs = std::move(repairs);
  auto executor = co_await asio::this_coro::executor;
  using Lane = decltype(asio::co_spawn(executor, repair_servers_lane(env, run), asio::deferred));
  std::vector<Lane> lanes;
  for (std::size_t lane = 0; lane < std::min(kServerRepairLanes, run->repairs.size()); ++lane) {
    lanes.push_back(asio::co_spawn(executor, repair_servers_lane(env, run), asio::deferred));
  }
  if (!lanes.empty()) {
    auto [order, failures] = co_await asio::experimental::make_parallel_group(std::move(lanes))
                                 .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    for (const std::exception_ptr& failure : failures) {
      if (failure) {
        std::rethrow_exception(failure);
      }
    }
  }
  co_return std::move(run->results);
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

ServerRepair plan_server_repair(rooms::LocalState& state, const std::string& space_id,
                                const std::string& own_user_id) {
  ServerRepair repair{.space = space_id};
  auto levels_content = local_content(state, space_id, kPowerLevels);
  if (!levels_content) {
    return repair;
  }
  const rooms::RoomLevels levels = rooms::load_room_levels(state, space_id);
  const std::int64_t own = levels.user_level(own_user_id);
  if (own < levels.power_levels) {
    return repair;  // neither level is the user's to give
  }
  if (!json_read::at(*levels_content, "events").contains(kInviteLink)) {
    repair.link_level = levels.invite;
    json rule = local_content(state, space_id, "m.room.join_rules").value_or(json::object());
    const std::string current = json_read::text_at(rule, "join_rule");
    if (own >= levels.join_rules && current != "knock" && current != "public") {
      // Only the rule changes: a restricted server keeps its `allow` list and whatever else the content says.
      rule["join_rule"] = "knock";
      repair.knock_rule = std::move(rule);
    }
  }
  repair.raise_moderators = levels.power_levels > servers::kModeratorLevel;
  if (repair.link_level || repair.raise_moderators) {
    repair.creators_dropped = servers::creators_outside_levels(state, space_id);
  }
  return repair;
}

rt::Task<Result<ServerRepaired>> repair_server(servers::ServerEnv env, ServerRepair repair) {
  ServerRepaired repaired;
  if (!repair.link_level && !repair.raise_moderators) {
    co_return repaired;
  }
  auto fetched = co_await servers::fetch_levels(*env.client, repair.space);
  if (!fetched) {
    co_return fail(std::move(fetched.error()));
  }
  json with_link = *fetched;
  if (repair.link_level) {
    events_of(with_link)[kInviteLink] = *repair.link_level;
  }
  json edited = with_link;
  if (repair.raise_moderators) {
    events_of(edited)[kPowerLevels] = servers::kModeratorLevel;
  }
  servers::drop_level_users(edited, repair.creators_dropped);
  const bool moderator_edit = repair.raise_moderators && edited != with_link;
  if (auto written = co_await servers::put_levels_if_changed(env, repair.space, *fetched, std::move(edited));
      !written) {
    co_return fail(std::move(written.error()));
  }
  repaired.link_level = repair.link_level.has_value();
  repaired.moderators = moderator_edit;
  if (repair.knock_rule) {
    auto knocked = co_await rooms::put_state_retrying(*env.client, env.clock, repair.space,
                                                      "m.room.join_rules", "", std::move(*repair.knock_rule));
    if (!knocked) {
      co_return fail(std::move(knocked.error()));
    }
  }
  co_return repaired;
}

rt::Task<Result<bool>> ensure_channels_mod_power(servers::ServerEnv env, std::string space_id) {
  auto rooms_list = co_await rooms::space_channel_rooms(*env.client, space_id);
  if (!rooms_list) {
    co_return fail(std::move(rooms_list.error()));
  }
  std::erase(*rooms_list, space_id);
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
  // What the page shows of a server changes with the server's own levels, and each change is a record
  // pushed: every server's are written first, several servers at once, in one short run the update pump
  // can gather into a few records; then the channels, many times as many, whose levels the record shows
  // nothing of.
  // Each server's two level edits go out as one write, planned for every server before the first request:
  // the store is shared with the sync, which stores the echo of each write, and a read between the
  // requests would wait for that.
  const std::vector<std::string> spaces = joined_spaces(*env.client);
  std::vector<ServerRepair> repairs;
  if (auto store = servers::local_state(*env.client)) {
    for (const std::string& space : spaces) {
      repairs.push_back(plan_server_repair(*store, space, servers::own_user_id(*env.client)));
    }
  }
  std::vector<std::string> repaired_spaces;
  for (const ServerRepair& repair : repairs) {
    repaired_spaces.push_back(repair.space);
  }
  const std::vector<Result<ServerRepaired>> results = co_await repair_servers(env, std::move(repairs));
  std::set<std::string> moderated;
  for (std::size_t at = 0; at < results.size(); ++at) {
    const std::string& space = repaired_spaces[at];
    const Result<ServerRepaired>& repaired = results[at];
    if (!repaired) {
      LOG_WARN("server repair {}: {}", space, repaired.error().chain_text());
      continue;
    }
    if (repaired->link_level) {
      LOG_INFO("invite links follow invite level in {}", space);
    }
    if (repaired->moderators) {
      moderated.insert(space);
    }
  }
  for (const std::string& space : spaces) {
    if (auto raised = co_await ensure_channels_mod_power(env, space); raised && *raised) {
      moderated.insert(space);
    }
    if (moderated.contains(space)) {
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
