#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/audio/device_memory.h"

namespace brelk::audio_engine {

enum class MicMode { Raw, Plain };

// Per microphone, whether it opens past the system's processing (raw) or as the system gives it;
// kept in `audio-mic.json` of the audio state folder.
class MicModeMemory {
 public:
  MicModeMemory();

  void load(const std::filesystem::path& folder) { memory_.load(folder); }
  std::optional<MicMode> remembered(const std::string& name) const;
  void remember(const std::string& name, MicMode mode);

  static constexpr std::size_t kMaxMicrophones = DeviceMemory::kMaxDevices;
  static constexpr std::string_view kFileName = "audio-mic.json";

 private:
  DeviceMemory memory_;
};

}  // namespace brelk::audio_engine
