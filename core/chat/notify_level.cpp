/*
 * Works out how a room notifies from its own rule, its parent's rule and a default. The level
 * comes from the first of them that has one, with direct chats defaulting to all, while mutes from
 * both rules add up.
 */
#include "core/chat/notify_level.h"

#include <algorithm>

namespace brelk::chat {

RoomNotifyState room_notify_state(const std::map<std::string, records::Rule>& rules, const std::string& room,
                                  const std::optional<std::string>& parent, bool direct,
                                  records::Level default_level, std::uint64_t now_ms) {
  const records::Rule* own = nullptr;
  const records::Rule* inherited = nullptr;
  if (auto found = rules.find(room); found != rules.end()) {
    own = &found->second;
  }
  if (parent) {
    if (auto found = rules.find(*parent); found != rules.end()) {
      inherited = &found->second;
    }
  }
  RoomNotifyState result;
  if (own != nullptr && own->level) {
    result.level = *own->level;
    result.own_level = true;
  } else if (inherited != nullptr && inherited->level) {
    result.level = *inherited->level;
  } else {
    result.level = direct ? records::Level::all : default_level;
  }
  const bool own_muted = own != nullptr && own->muted_until > now_ms;
  const bool parent_muted = inherited != nullptr && inherited->muted_until > now_ms;
  result.muted = own_muted || parent_muted;
  // With `now_ms` 60, an own mute until 50 has ended and a parent's until 80 holds: the result is
  // muted until 80, by the parent only.
  result.muted_until = std::max(own_muted ? own->muted_until : 0, parent_muted ? inherited->muted_until : 0);
  result.muted_by_parent_only = parent_muted && !own_muted;
  // An own rule can only switch this on; its false still lets the parent's true through.
  if (own != nullptr && own->suppress_everyone) {
    result.suppress_everyone = true;
  } else if (inherited != nullptr) {
    result.suppress_everyone = inherited->suppress_everyone;
  }
  return result;
}

}  // namespace brelk::chat
