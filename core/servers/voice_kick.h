#pragma once

#include <optional>
#include <string>

#include "core/servers/server_base.h"

// A moderator's order that takes a member out of a voice channel.
namespace brelk::servers {

// Tells the member's client to leave the channel, or to leave it for `to`, then records the order in the
// channel's state (a failed record does not undo the order). The channel must be a joined room.
rt::Task<Result<void>> kick_from_voice(ServerEnv env, std::string room_id, std::string user_id,
                                       std::optional<std::string> to);

}  // namespace brelk::servers
