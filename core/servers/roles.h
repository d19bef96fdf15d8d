#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/records/community.h"
#include "core/servers/server_base.h"

// A member's level across a server, and the server's custom roles.
namespace brelk::servers {

// Writes the level into the space and every channel (0 or less removes the entry), then kicks from or
// invites to the private channels by their minimum. Channel failures are logged, not returned.
rt::Task<Result<void>> set_member_role(ServerEnv env, std::string space_id, std::string user_id,
                                       std::int64_t level);

// Writes the roles record and takes the members of every removed role's level back to the default.
rt::Task<Result<void>> set_space_roles(ServerEnv env, std::string space_id,
                                       std::vector<records::SpaceRole> roles);

}  // namespace brelk::servers
