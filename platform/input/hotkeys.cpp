/*
 * Turns shortcut text into a Hotkey: it splits the text at each plus sign, trims and lowers each
 * part, and takes the part as a modifier or else as the one key.
 */
#include "platform/input/hotkeys.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/input/ptt_key.h"

namespace brelk::input {

namespace {

std::string trimmed_lower(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::optional<std::uint8_t> modifier_of(const std::string& part) {
  if (part == "ctrl" || part == "control") {
    return Hotkey::ctrl;
  }
  if (part == "shift") {
    return Hotkey::shift;
  }
  if (part == "alt" || part == "option") {
    return Hotkey::alt;
  }
  if (part == "super" || part == "meta" || part == "win" || part == "cmd") {
    return Hotkey::super;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Hotkey> parse_hotkey(std::string_view text) {
  Hotkey hotkey;
  bool has_key = false;
  while (!text.empty()) {
    const auto plus = text.find('+');
    const std::string part = trimmed_lower(text.substr(0, plus));
    // At the last part `plus` is npos: the substr above took all that was left, and the empty view
    // ends the loop.
    text = plus == std::string_view::npos ? std::string_view() : text.substr(plus + 1);
    if (auto modifier = modifier_of(part)) {
      // Combined as bits, so order and repeats do not matter: ctrl and shift give 1 | 2 = 3 either
      // way round.
      hotkey.modifiers |= *modifier;
      continue;
    }
    auto key = parse_ptt_key(part);
    // Rejects a second key, an unknown part and a key that is not on the keyboard.
    if (has_key || !key || key->kind != PttKey::Kind::keyboard) {
      return std::nullopt;
    }
    hotkey.vk = key->vk;
    has_key = true;
  }
  // Reached with modifiers alone, or with empty text, for which the loop does not run.
  if (!has_key) {
    return std::nullopt;
  }
  return hotkey;
}

}  // namespace brelk::input
