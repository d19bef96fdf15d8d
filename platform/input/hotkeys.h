#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"

namespace brelk::input {

// A shortcut: modifiers held with one key (by its virtual-key code).
struct Hotkey {
  enum Modifier : std::uint8_t { ctrl = 1, shift = 2, alt = 4, super = 8 };
  std::uint8_t modifiers = 0;
  std::uint16_t vk = 0;
  bool operator==(const Hotkey&) const = default;
};

// "Ctrl+Shift+M", "Alt+F5", "F9" (case and spaces around "+" do not matter); none for a shortcut with no
// key or a part it does not know.
std::optional<Hotkey> parse_hotkey(std::string_view text);

// Running shortcuts: dropping it gives the keys back and joins its thread.
class HotkeyListener {
 public:
  virtual ~HotkeyListener() = default;
};

struct HotkeyGrab {
  std::unique_ptr<HotkeyListener> listener;
  std::vector<std::string> refused;  // the names whose shortcut another program holds
};

// Takes each named shortcut for the whole display (thread `brelk-hotkeys`) and calls `on_press` with its
// name once per press, whichever window has the focus. Fails without a display.
Result<HotkeyGrab> start_hotkeys(const std::vector<std::pair<std::string, Hotkey>>& keys,
                                 std::function<void(const std::string& name)> on_press);

}  // namespace brelk::input
