#pragma once

#include <cstdint>

#include "core/state/app_state.h"

// What the tray and the taskbar badge show, kept in step with the state. Every function here is
// called with the state lock held.
namespace brelk::state {

// True when some room has unread mentions, or unread messages and is not muted (a room whose level is
// "nothing" but which is not muted still counts).
bool has_unread_to_show(const AppState& state, std::uint64_t now);

TrayLook tray_look(const AppState& state, std::uint64_t now);

// Redraws the tray when its look changed since the last drawing; nothing without a tray.
void refresh_tray(AppState& state);

// Shows the badge while any room has unread mentions, then refreshes the tray.
void update_unread_badge(AppState& state);

}  // namespace brelk::state
