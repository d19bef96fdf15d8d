/*
 * Silences a member for a time and gives the level back later. A time-out is a state record in the
 * space, holding its end, its author and the member's previous level, together with a lowered
 * entry in the power levels of the space and its channels. Setting one writes the record before
 * the levels; lifting one restores the levels before emptying the record, so the previous level
 * stays on record while the levels differ. Before a level is given back, the record is judged by
 * the power its sender had when it was written.
 */
#include "core/servers/timeouts.h"

#include <algorithm>

#include "base/text/json_read.h"
#include "core/rooms/call_members.h"
#include "core/rooms/levels.h"
#include "core/rooms/server_rooms.h"
#include "core/rooms/server_state.h"
#include "core/servers/voice_kick.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

constexpr std::int64_t kMillisPerMinute = 60'000;

// Floats, strings and missing values give nullopt. So does an unsigned number above INT64_MAX,
// which would otherwise turn negative in the cast.
std::optional<std::int64_t> integer_of(const json& value) {
  if (value.is_number_integer()) {
    return value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX
               ? std::nullopt
               : std::optional<std::int64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

bool in_call(const matrix::Client& client, const std::string& room_id, const std::string& user_id,
             std::uint64_t now_ms) {
  auto state = local_state(client);
  // Without a local store nobody counts as being in a call, so no kick is tried.
  if (!state) {
    return false;
  }
  const auto members =
      rooms::collect_call_members(state->state_events(room_id, std::string(rooms::kCallMemberType)), now_ms);
  return std::ranges::any_of(members,
                             [&](const rooms::CallMember& member) { return member.user_id == user_id; });
}

}  // namespace

// Matrix lets a state key that starts with `@` be set only by the user it names. The prefix turns
// `@bob:localhost` into `u:@bob:localhost`, so a moderator can write the record for someone else.
std::string timeout_key(const std::string& user_id) {
  return "u:" + user_id;
}

rt::Task<Result<void>> timeout_member(ServerEnv env, std::string space_id, std::string user_id,
                                      std::uint64_t minutes, std::optional<std::string> reason) {
  const auto now_ms = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(env.clock.system_now().time_since_epoch())
             .count());
  // Clamped while still unsigned, so a huge value cannot become negative in the cast. Zero minutes
  // becomes one: at a clock of 1'000'000 ms, `until` is 1'060'000.
  const auto length =
      static_cast<std::int64_t>(std::clamp<std::uint64_t>(minutes, 1, kLongestTimeoutMinutes));
  const std::int64_t until = now_ms + length * kMillisPerMinute;
  if (!is_user_id(user_id)) {
    co_return fail("bad user id");
  }
  auto state = local_state(*env.client);
  if (!state || !state->membership(space_id)) {
    co_return fail("unknown room " + space_id);
  }
  const auto levels = rooms::load_room_levels(*state, space_id);
  const auto target = levels.user_level(user_id);
  // Equal levels are refused as well, which also stops users from timing out themselves.
  if (target >= levels.user_level(own_user_id(*env.client))) {
    co_return fail(Error::coded("timeout_forbidden", "Нельзя дать тайм-аут тому, у кого роль не ниже вашей"));
  }
  const auto record = state->state_event(space_id, kTimeoutType, timeout_key(user_id));
  const auto earlier = record ? integer_of(json_read::at(*record, "content", "prev")) : std::nullopt;
  // A member already below zero is probably timed out, so the earlier record's `prev` is carried
  // over. Someone at 50 who is timed out twice thus still has 50 on record, not the lowered level.
  // Without a usable earlier record the negative level is stored, and honoured_restore_level later
  // raises it to 0.
  const std::int64_t prev = target < 0 && earlier ? *earlier : target;
  json content = {{"until", until},
                  {"by", own_user_id(*env.client)},
                  {"reason", reason ? json(*reason) : json()},
                  {"prev", prev}};
  const std::string key = timeout_key(user_id);
  // Written before a level is touched: if this fails, nothing has changed, and once it succeeds
  // the old level is kept before the edits below overwrite it.
  if (auto written = co_await rooms::put_state_retrying(*env.client, env.clock, space_id, kTimeoutType, key,
                                                        std::move(content));
      !written) {
    co_return fail(written.error());
  }
  auto listed = co_await rooms::space_channel_rooms(*env.client, space_id);
  if (!listed) {
    co_return fail(listed.error());
  }
  auto silence = [&user_id](const std::string&, json& levels_content) {
    if (!levels_content.contains("users") || !levels_content["users"].is_object()) {
      levels_content["users"] = json::object();
    }
    levels_content["users"][user_id] = kTimedOutLevel;
  };
  for (const auto& room : *listed) {
    // Rooms are edited one at a time so that a channel that fails does not hold up the others.
    // Only a failure in the space itself is returned.
    const std::vector<std::string> one{room};
    auto edited = co_await edit_levels_across(env, one, space_id, silence);
    if (room == space_id) {
      if (!edited) {
        co_return edited;
      }
      continue;
    }
    // Out of the channel's call too, even where the level could not be lowered.
    if (in_call(*env.client, room, user_id, static_cast<std::uint64_t>(now_ms))) {
      const std::optional<std::string> stay;
      (void)co_await kick_from_voice(env, room, user_id, stay);
    }
  }
  co_return Result<void>();
}

// Returns nullopt when the record earns no restore, which differs from 0, the ordinary level. The
// end must be a non-negative integer, `by` must name the real sender, and that sender must have
// been able to change power levels.
std::optional<std::int64_t> honoured_restore_level(const rooms::RoomLevels& levels_when_written,
                                                   const json& record_event) {
  const json& content = json_read::at(record_event, "content");
  const auto until = integer_of(json_read::at(content, "until"));
  if (!until || *until < 0) {
    return std::nullopt;
  }
  const auto sender = json_read::text_at(record_event, "sender");
  if (sender.empty() || json_read::text_at(content, "by") != sender) {
    return std::nullopt;
  }
  const auto sender_level = levels_when_written.user_level(sender);
  if (sender_level < levels_when_written.power_levels) {
    return std::nullopt;
  }
  const auto prev = integer_of(json_read::at(content, "prev")).value_or(0);
  // The record can give back no more than its sender held. With a sender at 50, a `prev` of 100
  // yields 50, and a `prev` of -1 or none at all yields 0.
  return std::clamp<std::int64_t>(prev, 0, sender_level);
}

// `client` and `state` are held by reference, so the caller has to keep both alive until the task
// ends, as lift_timeout does by awaiting it.
rt::Task<Result<std::optional<std::int64_t>>> restore_level_when_written(matrix::Client& client,
                                                                         rooms::LocalState& state,
                                                                         std::string space_id,
                                                                         json record_event) {
  const std::string event_id = json_read::text_at(record_event, "event_id");
  // Without an event id the moment of writing cannot be looked up. This counts as a record not
  // honoured, not as an error.
  if (event_id.empty()) {
    co_return std::optional<std::int64_t>();
  }
  // The homeserver's state at the record: a moderator demoted or gone since still set it.
  const int no_neighbours = 0;
  auto context = co_await client.context(space_id, event_id, no_neighbours);
  if (!context) {
    co_return fail(std::move(context.error()).context("time-out record"));
  }
  json levels_content;
  for (const json& event : json_read::array_at(*context, "state")) {
    if (json_read::text_at(event, "type") == kPowerLevels && json_read::text_at(event, "state_key").empty()) {
      levels_content = json_read::at(event, "content");
    }
  }
  rooms::RoomLevels levels = rooms::levels_from_content(levels_content);
  const bool outrank = rooms::creators_outrank_levels(state, space_id);
  // Creators need explicit entries in two cases: when they outrank the levels, and when the room
  // had no power-level event at all. Otherwise the fetched content alone decides.
  if (outrank || levels_content.is_null()) {
    for (const std::string& creator : rooms::room_creators(state, space_id)) {
      levels.users[creator] = outrank ? rooms::kOutrankingCreatorLevel : rooms::kCreatorLevel;
    }
  }
  co_return honoured_restore_level(levels, record_event);
}

rt::Task<Result<void>> lift_timeout(ServerEnv env, std::string space_id, std::string user_id) {
  if (!is_user_id(user_id)) {
    co_return fail("bad user id");
  }
  auto state = local_state(*env.client);
  if (!state || !state->membership(space_id)) {
    co_return fail("unknown room " + space_id);
  }
  const std::string key = timeout_key(user_id);
  const auto record = state->state_event(space_id, kTimeoutType, key);
  // An emptied record has no integer `until`, so once the local store shows a lift, lifting again
  // ends here.
  if (!record || !integer_of(json_read::at(*record, "content", "until"))) {
    co_return fail("no time-out to lift for " + user_id);
  }
  auto judged = co_await restore_level_when_written(*env.client, *state, space_id, *record);
  // A failed lookup stops before the levels or the record change, so the lift can be tried again.
  if (!judged) {
    co_return fail(std::move(judged.error()));
  }
  const std::optional<std::int64_t> restored = *judged;
  if (!restored) {
    // Whoever wrote this record could not lower a level, so there is none to give back; emptying it
    // ends the time-out it shows.
    co_return co_await rooms::put_state_retrying(*env.client, env.clock, space_id, kTimeoutType, key,
                                                 json::object());
  }
  auto listed = co_await rooms::space_channel_rooms(*env.client, space_id);
  if (!listed) {
    co_return fail(listed.error());
  }
  const std::int64_t level = *restored;
  auto restore = [&user_id, level](const std::string&, json& levels_content) {
    if (!levels_content.contains("users") || !levels_content["users"].is_object()) {
      return;
    }
    // Level 0 removes the entry instead of storing it, which returns the member to the room's
    // default level.
    if (level > 0) {
      levels_content["users"][user_id] = level;
    } else {
      levels_content["users"].erase(user_id);
    }
  };
  // The record is emptied only after this succeeds. On failure it still holds the previous level,
  // so another attempt can finish the job.
  if (auto edited = co_await edit_levels_across(env, *listed, space_id, restore); !edited) {
    co_return edited;
  }
  co_return co_await rooms::put_state_retrying(*env.client, env.clock, space_id, kTimeoutType, key,
                                               json::object());
}

}  // namespace brelk::servers
