#pragma once

// The events of the microphone checks and the voice test.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "base/records/audio_status.h"
#include "base/records/page_event.h"
#include "base/records/record.h"

namespace brelk::records {

// The meter every 50 ms while a check listens, and an idle one when the last listener stops.
struct MicLevelEvent {
  static constexpr std::string_view name = "brelk://mic-level";
  using payload = MicMeter;
};

enum class MicRecordPhase { recording, playing, done, error };

template <>
struct EnumNames<MicRecordPhase> {
  static constexpr std::string_view type_name = "MicRecordPhase";
  static constexpr std::array<std::string_view, 4> names{"recording", "playing", "done", "error"};
};

// One step of the recording check: `progress` from 0 to 1 within the phase (none on an error), the length
// of the recording when its playback starts, and `stopped` when the user ended it early.
struct MicRecordProgress {
  MicRecordPhase phase = MicRecordPhase::recording;
  std::optional<double> progress{};
  std::optional<std::uint64_t> ms{};
  bool stopped = false;

  static constexpr std::string_view record_name = "MicRecordProgress";
  static constexpr auto fields() {
    using P = MicRecordProgress;
    return std::tuple{required("phase", &P::phase), omit_when_default(optional("progress", &P::progress)),
                      omit_when_default(optional("ms", &P::ms)),
                      omit_when_default(defaulted("stopped", &P::stopped))};
  }
  bool operator==(const MicRecordProgress&) const = default;
};

struct MicRecordEvent {
  static constexpr std::string_view name = "brelk://mic-record";
  using payload = MicRecordProgress;
};

enum class VoiceTestPhase { preparing, recording, ready };

template <>
struct EnumNames<VoiceTestPhase> {
  static constexpr std::string_view type_name = "VoiceTestPhase";
  static constexpr std::array<std::string_view, 3> names{"preparing", "recording", "ready"};
};

// The voice test's step, with how much of its recording is filled (0 to 1).
struct VoiceTestProgress {
  VoiceTestPhase phase = VoiceTestPhase::preparing;
  double progress = 0;

  static constexpr std::string_view record_name = "VoiceTestProgress";
  static constexpr auto fields() {
    return std::tuple{required("phase", &VoiceTestProgress::phase),
                      required("progress", &VoiceTestProgress::progress)};
  }
  bool operator==(const VoiceTestProgress&) const = default;
};

struct VoiceTestEvent {
  static constexpr std::string_view name = "brelk://voice-test";
  using payload = VoiceTestProgress;
};

}  // namespace brelk::records
