/*
 * Reads a space's custom lists, and small facts about one room, from the local state. Each public
 * list function hands its private reader to kept_reading as a template argument; the reader takes
 * the `list` field of one event type and passes it with a maximum to the matching snapshot
 * collector. A missing event becomes a null list, so the collectors decide what an absent or
 * malformed list yields.
 */
#include "core/rooms/space_assets.h"

#include "base/text/json_read.h"
#include "core/snapshot/space_lists.h"

namespace brelk::rooms {

namespace {

using nlohmann::json;

// The `list` of the space's list event of that type; null when there is none.
json list_of(LocalState& state, const std::string& space_id, const std::string& type) {
  // State events are looked up under type and state key; these lists use the empty key, so a space
  // has one of each.
  auto event = state.state_event(space_id, type, "");
  return event ? json_read::at(*event, "content", "list") : json();
}

// The maximum is applied before roles of equal level are dropped. Thirty readable roles spread
// over five levels therefore give five roles, and a role beyond the thirtieth is not looked at
// even though its level may be new.
std::vector<records::SpaceRole> read_space_roles(LocalState& state, const std::string& space_id) {
  return snapshot::one_role_per_level(
      snapshot::collect_space_roles(list_of(state, space_id, "org.zorv.brelk.roles"), snapshot::kMaxRoles));
}

std::vector<records::EmojiEntry> read_space_emoji(LocalState& state, const std::string& space_id) {
  return snapshot::collect_space_emoji(list_of(state, space_id, "org.zorv.brelk.emoji"), snapshot::kMaxEmoji);
}

std::vector<records::StickerEntry> read_space_stickers(LocalState& state, const std::string& space_id) {
  return snapshot::collect_space_stickers(list_of(state, space_id, "org.zorv.brelk.stickers"),
                                          snapshot::kMaxStickers);
}

std::vector<records::SoundEntry> read_space_sounds(LocalState& state, const std::string& space_id) {
  return snapshot::collect_space_sounds(list_of(state, space_id, "org.zorv.brelk.sounds"),
                                        snapshot::kMaxSounds);
}

}  // namespace

std::vector<records::SpaceRole> space_roles(LocalState& state, const std::string& space_id) {
  return kept_reading<&read_space_roles>(state, space_id);
}

std::vector<records::EmojiEntry> space_emoji(LocalState& state, const std::string& space_id) {
  return kept_reading<&read_space_emoji>(state, space_id);
}

std::vector<records::StickerEntry> space_stickers(LocalState& state, const std::string& space_id) {
  return kept_reading<&read_space_stickers>(state, space_id);
}

std::vector<records::SoundEntry> space_sounds(LocalState& state, const std::string& space_id) {
  return kept_reading<&read_space_sounds>(state, space_id);
}

StateEvent voice_meta_state_json(LocalState& state, const std::string& room_id, const std::string& type) {
  return state.state_event(room_id, type, "");
}

std::optional<std::string> inviter_id(LocalState& state, const std::string& room_id,
                                      const std::string& own_user_id) {
  auto member = state.state_event(room_id, "m.room.member", own_user_id);
  // The membership is checked first because a join replaces the invite under the same state key,
  // and its sender is then the user, not the inviter.
  if (!member || json_read::string_at(*member, "content", "membership") != "invite") {
    return std::nullopt;
  }
  return json_read::string_at(*member, "sender");
}

}  // namespace brelk::rooms
