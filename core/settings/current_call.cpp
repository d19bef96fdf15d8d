/*
 * Hands out a copy of the collected call figures only while they belong to the call in progress.
 */
#include "core/settings/current_call.h"

#include "base/records/record.h"

namespace brelk::settings {

std::optional<state::CallStats> current_call_stats(const state::AppState& state) {
  if (!state.voice || state.call_stats_of.lock() != state.voice) {
    return std::nullopt;
  }
  return state.call_stats;
}

}  // namespace brelk::settings
