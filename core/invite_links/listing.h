#pragma once

#include <string>
#include <vector>

#include "base/records/invite_link_view.h"
#include "core/invite_links/link_service_calls.h"
#include "core/invite_links/payload.h"
#include "core/rooms/local_state.h"
#include "core/servers/server_base.h"

// A server's invite links as its members see them, and their revocation.
namespace brelk::invite_links {

// The live records of the space, newest first (a stable sort: equal times keep the store's order).
std::vector<InviteLinkState> collect_listed_links(rooms::LocalState& state, const std::string& space_id);

// A link still admits: not revoked, not expired at `now_ms`, not used up.
bool link_active(const InviteLinkState& link, std::uint64_t now_ms);

// The page's entry for one link.
records::InviteLinkView invite_link_view(const InviteLinkState& link, std::uint64_t now_ms,
                                         const LinkHosts& hosts);

// Empties the link's record, then asks the link service to forget its short code.
rt::Task<Result<void>> revoke_invite_link(servers::ServerEnv env, http::Sender& http, std::string space_id,
                                          std::string link_id);

}  // namespace brelk::invite_links
