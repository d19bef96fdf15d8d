#pragma once

#include "app/commands/dispatcher.h"
#include "core/snapshot/publish.h"
#include "core/state/app_state.h"

namespace brelk::commands {

// `brelk_snapshot`: the record, or "not logged in"; nothing emitted, nothing saved. The publisher notes the
// record as the page's newest, so that a push repeating it is left out.
Result<void> bind_snapshot_commands(CommandTable& table, state::Brelk brelk,
                                    snapshot::SnapshotPublisher& publisher);

}  // namespace brelk::commands
