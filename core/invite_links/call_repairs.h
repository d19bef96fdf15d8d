#pragma once

#include <optional>
#include <string>

#include "core/servers/server_base.h"

// Two repairs of call state the session makes once, at its start.
namespace brelk::invite_links {

// Lets every member write call memberships in the direct-message, group and friend rooms whose levels
// the user may change and whose local levels do not yet name the call-member type. Failures are dropped.
rt::Task<void> allow_dm_calls(servers::ServerEnv env);

// Empties the own device's call memberships still in force in every joined room but `voice_room`, the
// room of the call the user is in now (none when there is none). Failures are dropped.
rt::Task<void> clear_stale_call_members(servers::ServerEnv env, std::optional<std::string> voice_room);

}  // namespace brelk::invite_links
