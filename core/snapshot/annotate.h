#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/state/app_state.h"

namespace brelk::snapshot {

// Writes what exists only in the program's own state into the snapshot (state lock held): delivery
// marks and pending outbox messages, unread and mention marks on channels and servers, `conn`, the
// voice `net`, `newDevices`, `recovery` and `dnd`. `recovery` is the account's recovery state text.
void annotate_snapshot(const state::AppState& state, const std::string& own_user_id,
                       const std::string& recovery, nlohmann::json& snapshot);

// A pending outbox item as the page shows it among the room's messages.
nlohmann::json pending_message_json(const state::OutboxItem& item, const std::string& own_user_id);

}  // namespace brelk::snapshot
