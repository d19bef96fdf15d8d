#pragma once

#include "core/state/session_hooks.h"

namespace brelk::state {

// The user asks to reconnect: the sync supervisor's back-off ends at once, a down status shows
// "connecting", and the UI is updated. Never fails; without a session it only pushes an update.
rt::Task<void> conn_retry(Brelk brelk, Publisher& publisher);

}  // namespace brelk::state
