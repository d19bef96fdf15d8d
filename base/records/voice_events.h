#pragma once

// The events of a voice call: the join's phases, the sounds others play and the camera shortcut.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/records/page_event.h"
#include "base/records/record.h"

namespace brelk::records {

// A phase the join of the voice room `room` reached, `ms` after the join started.
struct VoicePhase {
  std::string room{};
  std::string phase{};
  std::uint64_t ms = 0;

  static constexpr std::string_view record_name = "VoicePhase";
  static constexpr auto fields() {
    return std::tuple{required("room", &VoicePhase::room), required("phase", &VoicePhase::phase),
                      required("ms", &VoicePhase::ms)};
  }
  bool operator==(const VoicePhase&) const = default;
};

struct VoicePhaseEvent {
  static constexpr std::string_view name = "brelk://voice-phase";
  using payload = VoicePhase;
};

// A soundboard sound someone in the call played: its id and who played it (a user id, or the participant
// identity when the user is not known yet).
struct SoundPlayed {
  std::string id{};
  std::string from{};

  static constexpr std::string_view record_name = "SoundPlayed";
  static constexpr auto fields() {
    return std::tuple{required("id", &SoundPlayed::id), required("from", &SoundPlayed::from)};
  }
  bool operator==(const SoundPlayed&) const = default;
};

struct SoundEvent {
  static constexpr std::string_view name = "brelk://sound";
  using payload = SoundPlayed;
};

// The global shortcuts the page acts on itself; the others the back end carries out.
enum class PageHotkey { camera };

template <>
struct EnumNames<PageHotkey> {
  static constexpr std::array<std::string_view, 1> names{"camera"};
};

struct HotkeyPressed {
  PageHotkey action = PageHotkey::camera;

  static constexpr std::string_view record_name = "HotkeyPressed";
  static constexpr auto fields() { return std::tuple{required("action", &HotkeyPressed::action)}; }
  bool operator==(const HotkeyPressed&) const = default;
};

struct HotkeyEvent {
  static constexpr std::string_view name = "brelk://hotkey";
  using payload = HotkeyPressed;
};

}  // namespace brelk::records
