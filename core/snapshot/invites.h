#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/snapshot/account_source.h"

namespace brelk::snapshot {

// The inviter of every space invite, in order (an unknown inviter is kept as none).
std::vector<std::optional<std::string>> collect_space_inviters(const std::vector<InviteFacts>& invites);

// The pending invites (the source's `invites()`) as the snapshot lists them ({room_id, name, inviter,
// inviter_name, is_space, is_direct}), without the channel invites from someone who also invited the user
// to a server.
nlohmann::json list_invites(std::vector<InviteFacts> invites);

}  // namespace brelk::snapshot
