#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

// An event id that read markers may point at: a non-empty text starting with "$" (never a local id).
bool usable_event_id(const std::string& id);

// The newest cached message of someone else in the room that has a usable id.
std::optional<std::string> newest_foreign_event(const state::AppState& state, const std::string& room,
                                                const std::string& me);

// Forgets the room's unread count and marked-unread entry, refreshes the badge, pushes an update when that
// changed what the UI shows, and moves the server's read markers in the background. A room the user
// marked unread while looking at it (`keep_unread`) is left alone.
rt::Task<void> mark_room_read(EnvPtr env, std::string room, std::optional<std::string> event,
                              std::optional<bool> public_receipt);

// Moves the room's fully-read marker and its public or private receipt to `event`, the message the reader
// chose (never the server's newest event, which may be a reaction or an edit that peers do not show).
// Sends nothing for an id that is not an event id. Fails with "unknown room <id>" or the context "receipt".
rt::Task<Result<void>> send_read_receipt(std::shared_ptr<matrix::Client> client,
                                         std::shared_ptr<RoomDirectory> rooms, std::string room,
                                         std::string event, bool public_receipt);

}  // namespace brelk::chat
