#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brelk::input {

// The push-to-transmit key: a keyboard key by its virtual-key code, a mouse button (3 middle, 4 back,
// 5 forward), or none (push-to-transmit off).
struct PttKey {
  enum class Kind : std::uint8_t { keyboard = 0, mouse = 1, none = 2 };
  Kind kind = Kind::none;
  std::uint8_t button = 0;
  std::uint16_t vk = 0;
  bool operator==(const PttKey&) const = default;
};

// A key as the page names it, ignoring case: "Mouse3" to "Mouse5", letters and digits ("V", "KeyV",
// "Digit1"), "F1" to "F24", numpad digits ("Numpad0"), and the named keys ("Space", "CapsLock", "Tab",
// "Shift", "ShiftRight", "Control", "Ctrl", "Alt", "ScrollLock", "Pause", "Insert", "Delete", "Home",
// "End", "PageUp", "PageDown", "Backquote", ...). None for a name it does not know.
std::optional<PttKey> parse_ptt_key(std::string_view name);

// The X keysym of a virtual-key code; none for a code without one here.
std::optional<unsigned long> keysym_of_vk(std::uint16_t vk);

// The X pointer button of a push-to-transmit mouse button (3 middle -> 2, 4 -> 8, 5 -> 9); none otherwise.
std::optional<unsigned> x_button_of(std::uint8_t button);

}  // namespace brelk::input
