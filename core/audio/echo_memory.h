#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/audio/device_memory.h"

namespace brelk::audio_engine {

// Whether an output's sound was heard in the microphone (loudspeakers) or not (headphones).
enum class EchoResult { Echo, NoEcho };

// Per output device, the last echo verdict, kept in `audio-echo.json` of the audio state folder; it tells
// the echo canceller in which mode to start on that output.
class EchoMemory {
 public:
  EchoMemory();

  void load(const std::filesystem::path& folder) { memory_.load(folder); }
  // `BRELK_AEC_HINT` ("echo" or "noecho", exactly) wins over the remembered verdict.
  std::optional<EchoResult> echo_start_hint(const std::string& output) const;
  void remember_echo_result(const std::string& output, EchoResult result);
  void remember_no_echo_if_unknown(const std::string& output);

  static constexpr std::string_view kFileName = "audio-echo.json";

 private:
  DeviceMemory memory_;
};

}  // namespace brelk::audio_engine
