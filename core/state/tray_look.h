#pragma once

#include <cstdint>
#include <string>

namespace brelk::state {

// What the tray shows: the icon's marks, the tooltip and the menu follow from these values alone.
struct TrayLook {
  bool unread = false;  // something unread needs the user
  bool in_voice = false;
  bool mic_muted = false;
  bool dnd = false;
  std::string lang;
  std::uint32_t share_count = 0;
  bool operator==(const TrayLook&) const = default;
};

// The look written as one text, to tell whether the tray must be drawn again: the four flags as
// "true"/"false", the language as it is and the share count in decimal, with nothing between them.
std::string tray_signature(const TrayLook& look);

// The back end's own texts are Russian only for the exact language "ru".
inline bool speaks_russian(const std::string& lang) {
  return lang == "ru";
}

}  // namespace brelk::state
