#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/chat/env.h"
#include "core/state/client_event.h"

namespace brelk::chat {

inline constexpr std::size_t kRoomCacheLimit = 300;
inline constexpr std::size_t kOpenRoomCacheLimit = 3000;

using IncomingMessage = state::MessageEvent;

// Caches the message (replacing an undecryptable placeholder), drops its outbox item when it is the echo
// of the user's own send, counts it as unread and as a mention, and tells the user by a notice or a
// desktop notification as preferences and rules say (lock held). Answers whether the UI needs an update.
bool notify_new_message(const Env& env, state::AppState& state, const std::string& me,
                        const IncomingMessage& message);

// Tells the UI, and the desktop while the window is hidden, that the user was added to a room (lock held).
void notify_added_to_room(const Env& env, state::AppState& state, const std::string& room);

// The room's name as the client computes it; "" when it is not available.
std::string room_display_name(const Env& env, state::AppState& state, const std::string& room);

}  // namespace brelk::chat
