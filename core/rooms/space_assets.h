#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/records/community.h"
#include "core/rooms/local_state.h"

// A server's own lists (roles, emoji, stickers, sounds) and other small readers of one room's stored
// state. Unreadable entries are skipped; nothing fails.
namespace brelk::rooms {

// At most 30 roles, highest level first, one per level (the first of the list).
std::vector<records::SpaceRole> space_roles(LocalState& state, const std::string& space_id);
// At most 50, 60 and 24 entries, in list order.
std::vector<records::EmojiEntry> space_emoji(LocalState& state, const std::string& space_id);
std::vector<records::StickerEntry> space_stickers(LocalState& state, const std::string& space_id);
std::vector<records::SoundEntry> space_sounds(LocalState& state, const std::string& space_id);

// A voice channel's metadata event (org.zorv.brelk.voice_status, .voice_limit) under the empty key.
StateEvent voice_meta_state_json(LocalState& state, const std::string& room_id, const std::string& type);

// Who invited the user to a room: the sender of the user's own stored membership event while it is an
// invite; none otherwise.
std::optional<std::string> inviter_id(LocalState& state, const std::string& room_id,
                                      const std::string& own_user_id);

}  // namespace brelk::rooms
