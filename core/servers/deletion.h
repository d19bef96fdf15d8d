#pragma once

#include <string>
#include <vector>

#include "core/servers/reported_deletions.h"
#include "core/servers/server_base.h"

// Renaming channels, and deleting channels and servers: nothing is destroyed, the rooms are marked
// deleted, unlinked from their space and left.
namespace brelk::servers {

rt::Task<Result<void>> rename_channel(ServerEnv env, std::string channel_id, std::string name);

// Refuses, before anything happens, a delete the channel's levels in the local store do not allow; a
// channel the store does not know is left to the homeserver.
Result<void> check_may_delete_channel(const matrix::Client& client, const std::string& channel_id);
// The user's level in the space reaches 100.
Result<void> check_space_owner(const matrix::Client& client, const std::string& space_id);

// Marks, unlinks and leaves the channel. The channel counts as reported from the marker on; a refused
// marker takes it out again so that a later real deletion is still announced.
rt::Task<Result<void>> delete_channel(ServerEnv env, ReportedDeletions& reported, std::string space_id,
                                      std::string channel_id);

// The owner's deletion: every channel marked, the space marked, the channels unlinked and left, the
// space left.
rt::Task<Result<void>> delete_space(ServerEnv env, ReportedDeletions& reported, std::string space_id);

}  // namespace brelk::servers
