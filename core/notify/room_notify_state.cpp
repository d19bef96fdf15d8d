/*
 * Works out a room's effective notification state as a pure function of its arguments, with no
 * lock and no clock of its own. It looks up the room's rule and its parent's, then merges them
 * field by field: the nearest rule with a level sets the level, the later mute wins, and either
 * rule can suppress @everyone.
 */
#include "core/notify/room_notify_state.h"

#include <algorithm>

namespace brelk::notify {
namespace {

const records::Rule* find_rule(const std::map<std::string, records::Rule>& rules, std::string_view id) {
  auto found = rules.find(std::string(id));
  return found == rules.end() ? nullptr : &found->second;
}

// Zero means no mute lies ahead; one that ends exactly at now_ms is already over.
std::uint64_t mute_ahead(const records::Rule* rule, std::uint64_t now_ms) {
  return rule != nullptr && rule->muted_until > now_ms ? rule->muted_until : 0;
}

}  // namespace

RoomNotifyState room_notify_state(const std::map<std::string, records::Rule>& rules, std::string_view room,
                                  const std::optional<std::string>& parent, bool direct,
                                  records::Level default_level, std::uint64_t now_ms) {
  const records::Rule* own = find_rule(rules, room);
  const records::Rule* inherited = parent ? find_rule(rules, *parent) : nullptr;

  RoomNotifyState state;
  if (own != nullptr && own->level) {
    state.level = *own->level;
    state.own_level = true;
  } else if (inherited != nullptr && inherited->level) {
    state.level = *inherited->level;
  } else {
    // Reached only when neither rule has a level, so a parent's level also beats the direct-chat
    // value.
    state.level = direct ? records::Level::all : default_level;
  }
  std::uint64_t own_mute = mute_ahead(own, now_ms);
  std::uint64_t parent_mute = mute_ahead(inherited, now_ms);
  state.muted = own_mute != 0 || parent_mute != 0;
  state.muted_until = std::max(own_mute, parent_mute);
  state.muted_by_parent_only = parent_mute != 0 && own_mute == 0;
  state.suppress_everyone =
      (own != nullptr && own->suppress_everyone) || (inherited != nullptr && inherited->suppress_everyone);
  return state;
}

}  // namespace brelk::notify
