#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/records/connection.h"
#include "base/runtime/executor.h"
#include "core/state/app_state.h"
#include "platform/shell/app_handle.h"

// How the back end tells the front-end that something changed.
namespace brelk::app {

// `brelk://prefs` with the core preferences.
void emit_prefs(shell::AppHandle& app, const records::NotifyPrefs& prefs);

}  // namespace brelk::app
