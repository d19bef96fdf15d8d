#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/rooms/levels.h"
#include "core/servers/server_base.h"

// A member's time-out across a server: level -1 everywhere, with a record in the space of when it ends,
// who set it and the level to give back.
namespace brelk::servers {

inline constexpr std::int64_t kTimedOutLevel = -1;
inline constexpr std::uint64_t kLongestTimeoutMinutes = 40'320;
inline const std::string kTimeoutType = "org.zorv.brelk.timeout";

std::string timeout_key(const std::string& user_id);

// Refused with `timeout_forbidden` unless the member's level in the space is below the caller's.
rt::Task<Result<void>> timeout_member(ServerEnv env, std::string space_id, std::string user_id,
                                      std::uint64_t minutes, std::optional<std::string> reason);

// The level a time-out record gives back, when the record is one to act on: it must hold an integer
// `until`, name its own sender in `by`, and come from someone who could change the space's power levels
// when it was written; the level is never above that sender's level then. None for anything else.
std::optional<std::int64_t> honoured_restore_level(const rooms::RoomLevels& levels_when_written,
                                                   const nlohmann::json& record_event);
// The same, judged by the space's levels at the record as the homeserver keeps them; fails only when
// the homeserver cannot be asked.
rt::Task<Result<std::optional<std::int64_t>>> restore_level_when_written(matrix::Client& client,
                                                                         rooms::LocalState& state,
                                                                         std::string space_id,
                                                                         nlohmann::json record_event);

// Gives the recorded level back in every channel and the space, then empties the record. A record its
// writer could not make is only emptied; a member with no time-out recorded is refused.
rt::Task<Result<void>> lift_timeout(ServerEnv env, std::string space_id, std::string user_id);

}  // namespace brelk::servers
