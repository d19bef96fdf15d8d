/*
 * Translates push-to-transmit keys from a page's name to the code or button held in PttKey, and
 * from there to the keysym or button number X uses. parse_ptt_key tries the names with a pattern
 * first (mouse, F keys, numpad, single letters and digits) and then the table; keysym_of_vk covers
 * the same ranges and the same table. The two must stay in step, since a key that parses but has
 * no keysym cannot be hooked.
 */
#include "platform/input/ptt_key.h"

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace brelk::input {

namespace {

// One row serves two look-ups: parse_ptt_key goes by `name`, keysym_of_vk by `vk`.
struct NamedKey {
  std::string_view name;  // lower case
  std::uint16_t vk;
  unsigned long keysym;
};

// Names that share a code, such as "shift" and "shiftleft", must share the keysym too, because the
// look-up by code stops at the first row. A bare "shift", "ctrl" or "alt" means the left key.
constexpr std::array kNamedKeys{
    NamedKey{"space", 0x20, XK_space},
    NamedKey{"capslock", 0x14, XK_Caps_Lock},
    NamedKey{"tab", 0x09, XK_Tab},
    NamedKey{"shift", 0xA0, XK_Shift_L},
    NamedKey{"shiftleft", 0xA0, XK_Shift_L},
    NamedKey{"shiftright", 0xA1, XK_Shift_R},
    NamedKey{"control", 0xA2, XK_Control_L},
    NamedKey{"ctrl", 0xA2, XK_Control_L},
    NamedKey{"controlleft", 0xA2, XK_Control_L},
    NamedKey{"controlright", 0xA3, XK_Control_R},
    NamedKey{"alt", 0xA4, XK_Alt_L},
    NamedKey{"altleft", 0xA4, XK_Alt_L},
    NamedKey{"altright", 0xA5, XK_Alt_R},
    NamedKey{"scrolllock", 0x91, XK_Scroll_Lock},
    NamedKey{"pause", 0x13, XK_Pause},
    NamedKey{"insert", 0x2D, XK_Insert},
    NamedKey{"delete", 0x2E, XK_Delete},
    NamedKey{"home", 0x24, XK_Home},
    NamedKey{"end", 0x23, XK_End},
    NamedKey{"pageup", 0x21, XK_Prior},
    NamedKey{"pagedown", 0x22, XK_Next},
    NamedKey{"backquote", 0xC0, XK_grave},
    NamedKey{"enter", 0x0D, XK_Return},
    NamedKey{"escape", 0x1B, XK_Escape},
    NamedKey{"backspace", 0x08, XK_BackSpace},
    NamedKey{"numlock", 0x90, XK_Num_Lock},
    NamedKey{"arrowup", 0x26, XK_Up},
    NamedKey{"arrowdown", 0x28, XK_Down},
    NamedKey{"arrowleft", 0x25, XK_Left},
    NamedKey{"arrowright", 0x27, XK_Right},
};

std::string lower(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned because std::tolower is undefined for a negative value, which a byte
  // above 0x7F would be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The number after `prefix` when the rest is one to two decimal digits.
std::optional<unsigned> number_after(std::string_view text, std::string_view prefix) {
  // Two digits at most also keep the value at 99 or below, so it cannot overflow.
  if (!text.starts_with(prefix) || text.size() == prefix.size() || text.size() > prefix.size() + 2) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : text.substr(prefix.size())) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

PttKey keyboard(std::uint16_t vk) {
  return PttKey{.kind = PttKey::Kind::keyboard, .button = 0, .vk = vk};
}

}  // namespace

std::optional<PttKey> parse_ptt_key(std::string_view name) {
  const std::string key = lower(name);
  // The same three buttons that x_button_of knows; "mouse2" fits no later case either and ends as
  // unknown.
  if (auto button = number_after(key, "mouse"); button && *button >= 3 && *button <= 5) {
    return PttKey{.kind = PttKey::Kind::mouse, .button = static_cast<std::uint8_t>(*button), .vk = 0};
  }
  // A bare "f" has no number after it and goes on to the single letters.
  if (auto f = number_after(key, "f"); f && *f >= 1 && *f <= 24) {
    // The codes run on from F1 at 0x70: F13 gives 0x70 + 13 - 1 = 0x7C.
    return keyboard(static_cast<std::uint16_t>(0x70 + *f - 1));
  }
  if (auto digit = number_after(key, "numpad"); digit && *digit <= 9) {
    return keyboard(static_cast<std::uint16_t>(0x60 + *digit));
  }
  // "keyv" is cut to "v" and "digit1" to "1"; `key` itself stays whole for the table below.
  std::string_view single = key;
  if (single.starts_with("key") && single.size() == 4) {
    single.remove_prefix(3);
  } else if (single.starts_with("digit") && single.size() == 6) {
    single.remove_prefix(5);
  }
  if (single.size() == 1 && std::isalnum(static_cast<unsigned char>(single[0]))) {
    // The codes of letters and digits are their upper-case ASCII values, so the lowering is undone
    // here.
    return keyboard(static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(single[0]))));
  }
  for (const auto& named : kNamedKeys) {
    if (named.name == key) {
      return keyboard(named.vk);
    }
  }
  return std::nullopt;
}

std::optional<unsigned long> keysym_of_vk(std::uint16_t vk) {
  // Letters go to the lower-case keysyms: 'V' is 21 after 'A' and gives XK_v.
  if (vk >= 'A' && vk <= 'Z') {
    return XK_a + (vk - 'A');
  }
  if (vk >= '0' && vk <= '9') {
    return XK_0 + (vk - '0');
  }
  if (vk >= 0x70 && vk <= 0x87) {
    return XK_F1 + (vk - 0x70);
  }
  if (vk >= 0x60 && vk <= 0x69) {
    return XK_KP_0 + (vk - 0x60);
  }
  for (const auto& named : kNamedKeys) {
    if (named.vk == vk) {
      return named.keysym;
    }
  }
  return std::nullopt;
}

// X reports the scroll wheel as buttons 4 to 7, which is why back and forward are 8 and 9.
std::optional<unsigned> x_button_of(std::uint8_t button) {
  switch (button) {
    case 3:
      return 2u;
    case 4:
      return 8u;
    case 5:
      return 9u;
    default:
      return std::nullopt;
  }
}

}  // namespace brelk::input
