#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

// The most pinned messages `brelk_pins` lists.
inline constexpr std::size_t kPinsListed = 50;

// Adds `event_id` at the end of the room's pinned list (`on`) or removes its first entry, sending the
// whole list as the new m.room.pinned_events state. The list is the stored state, else fetched (404: empty).
// False when nothing had to change. Fails with "unknown room <id>", "bad event id", or the context "pin" /
// "unpin" around the client's error.
rt::Task<Result<bool>> set_event_pinned(std::shared_ptr<matrix::Client> client,
                                        std::shared_ptr<RoomDirectory> rooms, std::string room,
                                        std::string event_id, bool on);

// `brelk_pin`: pins or unpins, then publishes even when nothing changed.
rt::Task<Result<void>> pin_message(EnvPtr env, std::string room, std::string event_id, bool on);

// The ids `brelk_pins` walks: the newest pins first, at most `kPinsListed` entries (bad ids included in
// the count, then skipped).
std::vector<std::string> pins_to_list(const std::vector<std::string>& pinned);

// `brelk_pins`: the room's pinned messages as the page's message objects, most recently pinned first, read
// from the stored pinned list only. An event that cannot be fetched or read is a deleted placeholder.
rt::Task<Result<nlohmann::json>> list_pins(EnvPtr env, std::string room);

}  // namespace brelk::chat
