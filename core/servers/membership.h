#pragma once

#include <string>
#include <vector>

#include "base/records/community.h"
#include "core/servers/server_base.h"

// Who is in a server: inviting a person to it, leaving it, its bans.
namespace brelk::servers {

// A typed name or id as a user id: blanks and every leading "@" dropped; with a ":" the case is kept,
// without one the name is lower-cased and put on the user's own server. "bad user id" otherwise.
Result<std::string> resolve_user(std::string_view who, std::string_view own_server);

// Invites the person to the space, then to every channel the inviter is in whose minimum level the
// person's level reaches. Answers the resolved user id.
rt::Task<Result<std::string>> invite_to_server(ServerEnv env, std::string space_id, std::string who);

// Leaves a room; a space's channels first (as the homeserver lists them, else as the store does).
rt::Task<Result<void>> leave_room(ServerEnv env, std::string room_id);

using records::SpaceBan;
// The bans of the room's current state on the homeserver, in its order.
rt::Task<Result<std::vector<SpaceBan>>> space_bans(matrix::Client& client, std::string space_id);

}  // namespace brelk::servers
