#pragma once

#include <nlohmann/json.hpp>

#include "core/state/app_state.h"

namespace brelk::settings {

// The current call's statistics as the usage record carries them (keys in their order).
nlohmann::ordered_json call_stats_json(const state::CallStats& stats);

// The statistics of the call running now, when the voice session collected them; nothing outside a call
// (state lock held).
std::optional<nlohmann::ordered_json> current_call_stats(const state::AppState& state);

}  // namespace brelk::settings
