#pragma once

#include <optional>
#include <string>

#include "core/servers/server_base.h"

// The invite-link service account: a member of every server the user owns, with the level its invite
// links need.
namespace brelk::servers {

// The service account's id from BRELK_LINK_SERVICE_USER; none when unset or not a user id.
std::optional<std::string> link_service_user_id();

// For users of the service account's homeserver, in every live space the user owns: raises the account
// to the invite-link level and invites it unless it is in, invited or banned. Every failure is dropped.
rt::Task<void> grant_link_bot_level(ServerEnv env, std::optional<std::string> service_user);

}  // namespace brelk::servers
