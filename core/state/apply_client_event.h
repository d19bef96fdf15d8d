#pragma once

#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

namespace brelk::state {

// Applies a `Connection`, `Undecryptable`, `MessageEdited`, `Redacted`, `Receipt` or `NewSignIn` event to
// the locked state; true when the UI must refresh. Other kinds change nothing.
bool apply_client_event(const Brelk& brelk, AppState& state, const SessionHost& host, MessageHooks& messages,
                        const ClientEvent& event);

// Adds a message to a room's cache, kept in time order (equal times in arrival order).
void add_cached_message(AppState& state, const std::string& room, MessageRecord message);

// The cached message of that event in the room, or null.
MessageRecord* find_cached_message(AppState& state, const std::string& room, const std::string& event_id);

}  // namespace brelk::state
