#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/snapshot/snapshot_record.h"
#include "core/state/app_state.h"

namespace brelk::snapshot {

// Writes what exists only in the program's own state into the snapshot (state lock held): `conn`, the
// voice `net`, `newDevices`, `recovery`, `dnd` and the user's own `status`. `recovery` is the account's
// recovery state text. The channels' and servers' unread marks are the notification steps'.
void annotate_snapshot(const state::AppState& state, const std::string& recovery, Snapshot& snapshot);

}  // namespace brelk::snapshot
