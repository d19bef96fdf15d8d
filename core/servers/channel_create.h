#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "core/servers/server_base.h"

// A channel of a server: a room whose levels derive from the space's, whose members are the server's,
// linked into the space as a child.
namespace brelk::servers {

inline constexpr int kNewRoomChecks = 20;
inline constexpr std::chrono::milliseconds kNewRoomCheckStep{150};

struct ChannelRequest {
  std::string space_id{};
  std::string name{};  // trimmed by the caller
  bool voice = false;
  bool is_private = false;
  bool read_only = false;  // not applied to voice channels: their call keys travel as room messages
};

// The channel's levels from the space's: `users`, `invite`, `kick`, `ban`, `redact`, `state_default` and
// the program's own event levels.
nlohmann::json channel_power_content(const nlohmann::json& space_levels, std::int64_t state_default,
                                     const std::map<std::string, std::int64_t>& users);

// Creates the channel and links it. Refuses before creating anything when the user may not add channels
// to the space or when the space's create event cannot be read.
rt::Task<Result<std::string>> create_channel_room(ServerEnv env, ChannelRequest request);

// Waits until the local store knows the room: at most `checks` looks, `step` apart.
rt::Task<bool> wait_until_known(ServerEnv env, std::string room_id, int checks,
                                std::chrono::milliseconds step);

}  // namespace brelk::servers
