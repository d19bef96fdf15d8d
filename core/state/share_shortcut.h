#pragma once

#include <functional>
#include <string_view>

#include "base/runtime/task.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

namespace brelk::state {

// Ends all of the user's screen shares in the current call at once, as the tray's "stopshare" and the
// `stopShare` shortcut do: the shares stop with their tone, `line` gets "brelk: screen share stopped (n)",
// the tray's share count goes to 0 and the page is told. Outside a call or without shares nothing
// happens.
rt::Task<void> stop_screen_share_shortcut(Brelk brelk, Publisher& publisher,
                                          std::function<void(std::string_view)> line);

}  // namespace brelk::state
