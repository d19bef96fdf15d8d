#pragma once

#include <string>

#include "core/servers/server_base.h"

// Answering the user's own pending invitations. A server's invitation brings its channel invitations
// along: accepting joins them, declining declines them.
namespace brelk::invite_links {

// Joins the room; for a server, also the invited rooms among its channels.
rt::Task<Result<void>> accept_invitation(servers::ServerEnv env, std::string room_id);

// Leaves (rejects) the room; for a server, also the same person's invitations to its channels.
rt::Task<Result<void>> decline_invitation(servers::ServerEnv env, std::string room_id);

}  // namespace brelk::invite_links
