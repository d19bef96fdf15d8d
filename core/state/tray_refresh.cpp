/*
 * Derives the tray's look and the badge from the app state. update_unread_badge sums the mentions
 * for the badge and then calls refresh_tray, which draws only when the look's signature differs
 * from the one kept in the state.
 */
#include "core/state/tray_refresh.h"

#include "core/notify/room_notify_state.h"

namespace brelk::state {

bool has_unread_to_show(const AppState& state, std::uint64_t now) {
  auto default_level = state.prefs.mentions_only ? records::Level::mentions : records::Level::all;
  for (const auto& [room, counts] : state.unread) {
    // Mentions are tested before the notify rules, so they count in a muted room too.
    if (counts.mentions > 0) {
      return true;
    }
    if (counts.count == 0) {
      continue;
    }
    // With the parent known, a mute set on the server reaches its rooms.
    std::optional<std::string> parent;
    if (const std::string* found = state.room_parents.find(room)) {
      parent = *found;
    }
    auto notify = notify::room_notify_state(state.notify_rules.rules(), room, parent,
                                            state.direct_rooms.contains(room), default_level, now);
    if (!notify.muted) {
      return true;
    }
  }
  return false;
}

TrayLook tray_look(const AppState& state, std::uint64_t now) {
  return TrayLook{.unread = has_unread_to_show(state, now),
                  .in_voice = state.voice != nullptr,
                  .mic_muted = state.mic_muted,
                  .dnd = state.prefs.dnd,
                  .lang = state.prefs.lang,
                  .share_count = state.share_count};
}

void refresh_tray(AppState& state) {
  if (!state.tray) {
    return;
  }
  // The look depends on the time: a mute that has run out shows up only at the next call.
  TrayLook look = tray_look(state, now_ms());
  std::string signature = tray_signature(look);
  // Stores the new signature while comparing, so a second call with the same look stops here.
  if (!state.tray_signature.replace_if_changed(signature)) {
    return;
  }
  state.tray->draw(look);
}

void update_unread_badge(AppState& state) {
  // A 64-bit sum, so adding up 32-bit counts of many rooms does not wrap to 0.
  std::uint64_t mentions = 0;
  for (const auto& [room, counts] : state.unread) {
    mentions += counts.mentions;
  }
  if (state.badge) {
    state.badge->show(mentions > 0);
  }
  refresh_tray(state);
}

}  // namespace brelk::state
