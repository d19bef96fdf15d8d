/*
 * Lists pending invites as JSON, leaving out channel invites from anyone who also sent a space
 * invite. The inviters are gathered from the whole list first, so the filter works whatever order
 * the invites come in.
 */
#include "core/snapshot/invites.h"

#include <algorithm>

#include "base/records/state_events.h"

namespace brelk::snapshot {

std::vector<std::optional<std::string>> collect_space_inviters(const std::vector<InviteFacts>& invites) {
  std::vector<std::optional<std::string>> inviters;
  for (const InviteFacts& invite : invites) {
    if (invite.is_space) {
      inviters.push_back(invite.inviter);
    }
  }
  return inviters;
}

nlohmann::json list_invites(std::vector<InviteFacts> invites) {
  const auto space_inviters = collect_space_inviters(invites);
  // Direct and space invites are kept whoever sent them. A channel invite without an inviter
  // equals a none in the list, so it goes once a space invite also lacks one.
  std::erase_if(invites, [&](const InviteFacts& invite) {
    return !invite.is_space && !invite.is_direct &&
           std::ranges::find(space_inviters, invite.inviter) != space_inviters.end();
  });
  auto out = nlohmann::json::array();
  for (const InviteFacts& invite : invites) {
    out.push_back({{"room_id", invite.room_id},
                   {"name", invite.name && !invite.name->empty() ? *invite.name : "Empty Room"},
                   {"inviter", records::opt_string_json(invite.inviter)},
                   {"inviter_name", records::opt_string_json(invite.inviter_name)},
                   {"is_space", invite.is_space},
                   {"is_direct", invite.is_direct}});
  }
  return out;
}

}  // namespace brelk::snapshot
