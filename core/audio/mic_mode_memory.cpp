/*
 * Translates between `MicMode` and the words "raw" and "plain", leaving lookup and storage to
 * `DeviceMemory`, which also gets the log function.
 */
#include "core/audio/mic_mode_memory.h"

#include "base/log/log.h"

namespace brelk::audio_engine {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::mic_band";

void log_change(const std::string& name, const std::string& word) {
  LOG_INFO("audio: microphone «{}»: {}", name,
           word == "raw" ? "full band only past the system's processing - it will be opened in the raw mode"
                         : "the raw mode does not help here - it will be opened as the system gives it");
}

}  // namespace

MicModeMemory::MicModeMemory()
    : memory_({std::string(kFileName), {"raw", "plain"}, "brelk-mic-memory", log_change}) {}

std::optional<MicMode> MicModeMemory::remembered(const std::string& name) const {
  auto word = memory_.remembered(name);
  // No entry stays distinct from `Plain`, so the caller can tell an unknown microphone from one
  // known to open normally.
  if (!word) {
    return std::nullopt;
  }
  return *word == "raw" ? MicMode::Raw : MicMode::Plain;
}

void MicModeMemory::remember(const std::string& name, MicMode mode) {
  // These words must match the pair given to the constructor.
  memory_.remember(name, mode == MicMode::Raw ? "raw" : "plain");
}

}  // namespace brelk::audio_engine
