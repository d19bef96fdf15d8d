#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/records/connection.h"
#include "base/runtime/executor.h"
#include "core/state/app_state.h"
#include "platform/shell/app_handle.h"

// How the back end tells the front-end that something changed.
namespace brelk::app {

// `brelk://notice` {code, args}: a toast, a sound or a passing state change chosen by its code. Lost
// when no window is there to receive it. Callable with or without the state lock.
void emit_notice(shell::AppHandle& app, std::string_view code, nlohmann::json args);

// `brelk://prefs` with the core preferences.
void emit_prefs(shell::AppHandle& app, const records::NotifyPrefs& prefs);

}  // namespace brelk::app
