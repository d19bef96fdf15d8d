#pragma once

#include <vector>

#include "core/invite_links/admission.h"
#include "core/servers/server_base.h"

// The servers' upkeep that every member's client does in the link-join watcher's passes.
namespace brelk::invite_links {

// Lifts the time-outs whose end has passed, in every server whose power levels the user may change.
// Only records their sender could write are acted on. Gives the (server, member) pairs lifted.
rt::Task<std::vector<ServerMember>> expire_timeouts(servers::ServerEnv env);

}  // namespace brelk::invite_links
