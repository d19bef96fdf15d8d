#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/invite_links/admission.h"
#include "core/servers/server_base.h"

// The servers' upkeep that every member's client does in the link-join watcher's passes.
namespace brelk::invite_links {

// Lifts the time-outs whose end has passed, in every server whose power levels the user may change.
// Only records their sender could write are acted on. Gives the (server, member) pairs lifted.
rt::Task<std::vector<ServerMember>> expire_timeouts(servers::ServerEnv env);

// The (channel, member) pairs a session has already looked at for a welcome; each session keeps its own.
class HandledWelcomes {
 public:
  // True when the pair was new (and is now kept).
  bool add(const std::string& channel, const std::string& user);
  bool contains(const std::string& channel, const std::string& user) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> pairs_;
};

// Invites the members who joined a server in the last 30 days into its channels they may see and have
// never been in. Gives the number of invitations sent.
rt::Task<int> welcome_to_channels(servers::ServerEnv env, HandledWelcomes& handled);

}  // namespace brelk::invite_links
