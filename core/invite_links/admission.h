#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/rooms/store_state.h"
#include "core/servers/server_base.h"

// Letting in the people who knock on a server with an invite link: every member at the invite level
// checks the knock's proof against the server's link records and invites the person.
namespace brelk::invite_links {

struct ServerMember {
  std::string space_id;
  std::string user_id;
  bool operator==(const ServerMember&) const = default;
};

// The servers (spaces) the user has joined, in the store's order.
std::vector<std::string> joined_servers(rooms::StoreState& store);

// One sweep over the joined spaces; never fails (a failed invitation is logged and tried next time).
rt::Task<std::vector<ServerMember>> admit_link_knocks(servers::ServerEnv env);

}  // namespace brelk::invite_links
