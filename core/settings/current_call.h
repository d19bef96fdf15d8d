#pragma once

#include <optional>

#include "core/state/app_state.h"

namespace brelk::settings {

// The statistics of the call running now, as the voice session last collected them; nothing outside a
// call or before the first collection (state lock held).
std::optional<state::CallStats> current_call_stats(const state::AppState& state);

}  // namespace brelk::settings
