#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

// Per-room bookkeeping of the cached history and the small social events. All run with the state lock
// held and never wait; the tasks they start are session tasks.
namespace brelk::state {

// The room's history paging starts afresh: its token is dropped and its epoch moves on.
void forget_room_history(AppState& state, const std::string& room);

// A gap in a room's timeline before `ts`: fills it when someone looks at the room, else drops the cached
// messages from before it. True when the UI must refresh.
bool handle_history_gap(const Brelk& brelk, AppState& state, const SessionHost& host, const std::string& room,
                        const std::optional<std::string>& batch, std::uint64_t ts);

// Reactions (recorded once per reaction event), presence statuses, call membership changes (checks for
// the user's call on another device). True when the UI must refresh.
bool apply_social_event(const Brelk& brelk, AppState& state, const SessionHost& host,
                        const ClientEvent& event);

// Removes the reaction with that event id from the room's list; true when there was one.
bool forget_reaction(AppState& state, const std::string& room, const std::string& event_id);

}  // namespace brelk::state
