#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/chat/env.h"
#include "core/records/attachment.h"

namespace brelk::chat {

inline constexpr std::size_t kRoomCacheLimit = 300;
inline constexpr std::size_t kOpenRoomCacheLimit = 3000;

// A message the sync brought in.
struct IncomingMessage {
  std::string room;
  std::string event_id;
  std::string sender;
  std::string text;
  std::uint64_t ts = 0;
  std::optional<std::string> transaction_id;
  std::optional<records::FileMeta> file;
  std::optional<std::string> reply_to;
  std::optional<std::string> forwarded_from;
  std::optional<nlohmann::json> poll;
  std::optional<std::string> thread;
  std::vector<std::string> mentions;
};

json& with_fwd(json& message, const std::optional<std::string>& fwd);
json& with_poll(json& message, const std::optional<json>& poll);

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
