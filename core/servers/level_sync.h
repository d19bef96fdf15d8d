#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/servers/server_base.h"

// A server-wide invite level in the space and every channel open to everyone, a channel-management level
// in the space, and knocking once invitations are ruled.
namespace brelk::servers {

// A failure on the space ends the pass; a channel that cannot be changed is passed over with a warning
// naming it, and the pass goes on.
rt::Task<Result<void>> sync_space_channels(ServerEnv env, std::string space_id,
                                           std::optional<std::int64_t> invite,
                                           std::optional<std::int64_t> channels);

}  // namespace brelk::servers
