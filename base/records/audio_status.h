/*
 * Holds audio state as plain structs, each pairing its JSON keys with member pointers in a static
 * `fields()` table, so the table rather than the member list decides what is written. AudioStatus
 * keeps its table in two halves that both of its written forms join again, which means a key added
 * to either half appears in both. The device list nests device entries, which bring their own
 * table. The meter stands alone, with numbers and a flag but no text.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/records/derived_record.h"
#include "base/records/record.h"

// What the audio engine reports to the settings screens. Written only: straight to text as command
// results and event payloads, or as JSON values inside reports (byte key order, floats widened).
namespace brelk::records {

// Members are declared in the order of the joined table. A new member reaches no output until a
// table names it.
struct AudioStatus {
  bool input_running = false;
  std::uint64_t input_generation = 0;
  bool output_running = false;
  std::string input_name{};
  std::string output_name{};
  bool input_missing = false;
  bool output_missing = false;
  // Empty when there is no error to report; as a JSON value the key then stays, holding null.
  std::optional<std::string> input_error{};
  std::optional<std::string> output_error{};
  std::string host{};
  std::uint32_t input_rate = 0;
  std::uint16_t input_channels = 0;
  std::uint32_t input_band_hz = 0;
  bool input_raw = false;
  std::uint32_t output_rate = 0;
  bool echo_active = false;
  std::string denoise{};
  std::string vad{};
  // In decibels, so the default of 0 leaves the level unchanged.
  float microphone_gain_db = 0;
  float denoise_ms = 0;
  std::uint64_t denoise_late = 0;
  std::uint64_t denoise_dropped = 0;
  float denoise_delay_ms = 0;
  float capture_p99_ms = 0;
  float capture_max_ms = 0;
  std::uint64_t underruns = 0;
  std::uint64_t trimmed_ms = 0;

  // Named apart from the page's form (`AudioStatusAnswer`), which the page's types are exported from.
  static constexpr std::string_view record_name = "AudioStatusWithChannels";
  // The keys before and after the channel count, in table order.
  static constexpr auto head_fields() {
    using S = AudioStatus;
    // These 11 keys end where `inputChannels` goes in the full form, so a key appended here lands
    // just before the channel count there.
    return std::tuple{
        required("inputRunning", &S::input_running),   required("inputGeneration", &S::input_generation),
        required("outputRunning", &S::output_running), required("inputName", &S::input_name),
        required("outputName", &S::output_name),       required("inputMissing", &S::input_missing),
        required("outputMissing", &S::output_missing), optional("inputError", &S::input_error),
        optional("outputError", &S::output_error),     required("host", &S::host),
        required("inputRate", &S::input_rate)};
  }
  static constexpr auto tail_fields() {
    using S = AudioStatus;
    // These 15 keys follow the channel count in the full form and come straight after `inputRate`
    // in the answer.
    return std::tuple{required("inputBandHz", &S::input_band_hz),
                      required("inputRaw", &S::input_raw),
                      required("outputRate", &S::output_rate),
                      required("echoActive", &S::echo_active),
                      required("denoise", &S::denoise),
                      required("vad", &S::vad),
                      required("microphoneGainDb", &S::microphone_gain_db),
                      required("denoiseMs", &S::denoise_ms),
                      required("denoiseLate", &S::denoise_late),
                      required("denoiseDropped", &S::denoise_dropped),
                      required("denoiseDelayMs", &S::denoise_delay_ms),
                      required("captureP99Ms", &S::capture_p99_ms),
                      required("captureMaxMs", &S::capture_max_ms),
                      required("underruns", &S::underruns),
                      required("trimmedMs", &S::trimmed_ms)};
  }
  // All 27 keys: the voice test's metadata.
  static constexpr auto fields() {
    // The count is put between the halves as a tuple of one, giving 11 + 1 + 15 = 27 keys.
    return std::tuple_cat(head_fields(), std::tuple{required("inputChannels", &AudioStatus::input_channels)},
                          tail_fields());
  }
};

// The status as the commands answer it: every key but the channel count.
struct AudioStatusAnswer : AudioStatus {
  // This name and the table below hide those of the base by static type: the same object handled
  // as an AudioStatus gives the full table with the channel count.
  static constexpr std::string_view record_name = "AudioStatus";
  static constexpr auto fields() {
    // The halves hold pointers typed to AudioStatus, so each passes through `on_derived` before
    // they are joined. The result has 11 + 15 = 26 keys; `input_channels` is still inherited and
    // can be set, but no key names it.
    return std::tuple_cat(on_derived<AudioStatusAnswer>(head_fields()),
                          on_derived<AudioStatusAnswer>(tail_fields()));
  }
};

struct AudioDeviceEntry {
  std::string id{};  // what AudioSettings input and output hold
  std::string name{};
  // Written under the key `default`, which is a C++ keyword and so can't be the member's name.
  bool is_default = false;
  std::string kind{};  // form factor: headphones, headset, speaker, …
  // Compares all four members, so two entries with one id still differ when the name or the
  // default flag changed.
  bool operator==(const AudioDeviceEntry&) const = default;

  static constexpr std::string_view record_name = "AudioDeviceEntry";
  static constexpr auto fields() {
    return std::tuple{required("id", &AudioDeviceEntry::id), required("name", &AudioDeviceEntry::name),
                      required("default", &AudioDeviceEntry::is_default),
                      required("kind", &AudioDeviceEntry::kind)};
  }
};

struct AudioDeviceList {
  std::vector<AudioDeviceEntry> inputs{};
  std::vector<AudioDeviceEntry> outputs{};
  std::string host{};

  static constexpr std::string_view record_name = "AudioDeviceList";
  static constexpr auto fields() {
    // Both lists are always in the table, so a side without devices is an empty list rather than a
    // left out key.
    return std::tuple{required("inputs", &AudioDeviceList::inputs),
                      required("outputs", &AudioDeviceList::outputs),
                      required("host", &AudioDeviceList::host)};
  }
};

// Payload of brelk://mic-level.
struct MicMeter {
  // Zero decibels is a ratio of one, not silence, so a meter without a reading starts both levels
  // far below it.
  float db = -100;
  float peak_db = -100;
  float threshold = 0;
  bool open = false;
  float speech = 0;

  static constexpr std::string_view record_name = "MicMeter";
  static constexpr auto fields() {
    return std::tuple{required("db", &MicMeter::db), required("peakDb", &MicMeter::peak_db),
                      required("threshold", &MicMeter::threshold), required("open", &MicMeter::open),
                      required("speech", &MicMeter::speech)};
  }
};

}  // namespace brelk::records
