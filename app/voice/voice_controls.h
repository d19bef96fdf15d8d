#pragma once

#include <optional>

#include "app/voice/voice_join.h"

namespace brelk::app {

// The user's microphone switch, in or out of a call: the choice is kept, the call hears it (muted while
// deafened as well), a change plays its tone, and the tray and page follow. None toggles.
rt::Task<void> set_mic_muted(const VoiceDeps& deps, std::optional<bool> muted);
// The same under the state lock the caller holds; the caller publishes.
void switch_mic_muted(const VoiceDeps& deps, state::AppState& state, bool muted);

// The user's sound switch, the same way; the call stops receiving sound while it is on.
rt::Task<void> set_deafened(const VoiceDeps& deps, std::optional<bool> deafened);

}  // namespace brelk::app
