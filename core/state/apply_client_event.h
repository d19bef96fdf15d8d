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

// A stub profile for a user the state does not know yet, so the UI can show the author.
void add_profile_stub(AppState& state, const std::string& user_id);

// Edits whose message is not cached yet, one per (room, message, sender): a later edit time wins, on equal
// times the newer arrival.
void store_pending_edit(AppState& state, const std::string& room, const std::string& target,
                        const std::string& sender, std::uint64_t ts, const std::string& text);
// Removes and answers the waiting edit of the message by its author.
std::optional<std::pair<std::uint64_t, std::string>> take_pending_edit(AppState& state,
                                                                       const std::string& room,
                                                                       const std::string& target,
                                                                       const std::string& author);

}  // namespace brelk::state
