/*
 * Declares the preference, hotkey and voice-settings records together with the enums they hold.
 * Each record lists its JSON keys in a `fields()` table, which also decides how a missing key is
 * treated: `optional` leaves the member unset, `defaulted` keeps its initial value. Enums travel
 * as the names in their `EnumNames`, except the bitrate, whose own codec reads several forms and
 * writes a plain number.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/records/record.h"

// Records the settings screens send as command arguments.
namespace brelk::records {

// `auto` is a C++ keyword, hence the underscore; the JSON name stays plain `auto`.
enum class InvitePolicy { auto_, everyone, shared, nobody };
template <>
struct EnumNames<InvitePolicy> {
  static constexpr std::array<std::string_view, 4> names{"auto", "everyone", "shared", "nobody"};
};

enum class NoiseMode { off, standard, classic, light, balanced, ai, strong };
template <>
struct EnumNames<NoiseMode> {
  // The names follow the order of the enumerators, and the array's size must change along with the
  // list.
  static constexpr std::array<std::string_view, 7> names{"off",      "standard", "classic", "light",
                                                         "balanced", "ai",       "strong"};
};

// Three-way choice: automatically, always, never.
enum class Policy { auto_, on, off };
template <>
struct EnumNames<Policy> {
  static constexpr std::array<std::string_view, 3> names{"auto", "on", "off"};
};

// Voice bitrate steps, in kbit/s.
enum class VoiceBitrate { kbps48, kbps64, kbps96, kbps128, kbps192 };

std::uint32_t bitrate_kbps(VoiceBitrate step);
// The step nearest to `kbps` (values above 999 are taken as bit/s); halfway between two steps the lower
// one wins.
VoiceBitrate nearest_bitrate(std::uint64_t kbps);

template <>
struct Codec<VoiceBitrate> {
  // This text ends the type error that `read` returns for null, booleans, arrays and objects.
  static std::string expecting();
  static Read<VoiceBitrate> read(const Node& n);
  // Written in kbit/s, so a legacy "high" that was read goes back out as 128.
  static void write(TextWriter& w, VoiceBitrate v) { w.u64(bitrate_kbps(v)); }
  static nlohmann::json to_value(VoiceBitrate v) { return bitrate_kbps(v); }
};

// A partial update of the stored preferences: every key optional, null like absent.
struct PrefsPatch {
  std::optional<InvitePolicy> invites{};
  // Unset and false differ: false is a change to make, unset is none.
  std::optional<bool> desktop{};
  std::optional<bool> mentions_only{};
  std::optional<bool> dnd{};
  std::optional<bool> voice_sounds{};
  std::optional<bool> preview{};
  std::optional<bool> receipts{};
  std::optional<bool> close_to_tray{};
  std::optional<std::string> lang{};
  // Must fit a u32: -1, 80.5 and 4294967296 are refused rather than clamped or rounded.
  std::optional<std::uint32_t> ring_volume{};
  bool operator==(const PrefsPatch&) const = default;

  static constexpr std::string_view record_name = "PrefsPatch";
  static constexpr auto fields() {
    using P = PrefsPatch;
    return std::tuple{optional("invites", &P::invites),
                      optional("desktop", &P::desktop),
                      optional("mentionsOnly", &P::mentions_only),
                      optional("dnd", &P::dnd),
                      optional("voiceSounds", &P::voice_sounds),
                      optional("preview", &P::preview),
                      optional("receipts", &P::receipts),
                      optional("closeToTray", &P::close_to_tray),
                      optional("lang", &P::lang),
                      optional("ringVolume", &P::ring_volume)};
  }
};

// Global key combinations; an empty text means none.
struct Hotkeys {
  std::string mute{};
  std::string deafen{};
  std::string stop_share{};
  std::string camera{};
  std::string disconnect{};
  bool operator==(const Hotkeys&) const = default;

  static constexpr std::string_view record_name = "Hotkeys";
  static constexpr auto fields() {
    // Unlike in `PrefsPatch`, null is refused here; a combination is cleared with an empty text or
    // by leaving its key out.
    return std::tuple{defaulted("mute", &Hotkeys::mute), defaulted("deafen", &Hotkeys::deafen),
                      defaulted("stopShare", &Hotkeys::stop_share), defaulted("camera", &Hotkeys::camera),
                      defaulted("disconnect", &Hotkeys::disconnect)};
  }
};

// The voice settings: read from the page with a default for every key, written back in the same order.
struct AudioSettings {
  std::string input{};
  std::string output{};
  std::uint32_t input_volume = 100;
  std::uint32_t output_volume = 100;
  NoiseMode noise = NoiseMode::standard;
  bool echo = true;
  bool echo_auto = true;
  bool agc = true;
  bool vad_enabled = true;
  bool vad_auto = true;
  // Whole and fractional numbers are both taken; a number inside a string is refused.
  float vad_threshold = -50;
  std::uint32_t ptt_release_ms = 150;
  // Also read from the older key `quality` but written as `bitrate`; sending both is a
  // duplicate-field error.
  VoiceBitrate bitrate = VoiceBitrate::kbps64;
  Policy input_raw = Policy::auto_;
  bool operator==(const AudioSettings&) const = default;

  static constexpr std::string_view record_name = "AudioSettings";
  static constexpr auto fields() {
    using A = AudioSettings;
    // The order here is that of the written keys and also of the array form: in `["mic","out",80]`
    // the 80 is the input volume. A field put in the middle would shift those after it, and arrays
    // in the old order would be misread.
    return std::tuple{defaulted("input", &A::input),
                      defaulted("output", &A::output),
                      defaulted("inputVolume", &A::input_volume),
                      defaulted("outputVolume", &A::output_volume),
                      defaulted("noise", &A::noise),
                      defaulted("echo", &A::echo),
                      defaulted("echoAuto", &A::echo_auto),
                      defaulted("agc", &A::agc),
                      defaulted("vadEnabled", &A::vad_enabled),
                      defaulted("vadAuto", &A::vad_auto),
                      defaulted("vadThreshold", &A::vad_threshold),
                      defaulted("pttReleaseMs", &A::ptt_release_ms),
                      also_read_as(defaulted("bitrate", &A::bitrate), "quality"),
                      defaulted("inputRaw", &A::input_raw)};
  }
};

}  // namespace brelk::records
