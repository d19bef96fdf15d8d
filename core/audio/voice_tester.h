#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/records/audio_status.h"
#include "base/records/settings_args.h"
#include "core/audio/blocking.h"
#include "core/audio/engine.h"
#include "core/audio/mic_checks.h"
#include "core/audio/processing_delay.h"

namespace brelk::audio_engine {

// "Check my voice": a few seconds of the microphone through the real chain, kept as the raw sound, the
// processed sound and what the other side decodes after Opus; played back or saved for the developers.
// Progress goes out as `brelk://voice-test`.
class VoiceTest {
 public:
  using DocumentsFolder = std::function<std::optional<std::filesystem::path>()>;

  VoiceTest(std::shared_ptr<AudioEngine> engine, std::shared_ptr<MicChecks> checks, Blocking& blocking,
            rt::Clock& clock, EmitEvent emit, DocumentsFolder documents);

  rt::Task<Result<void>> record(std::uint32_t secs);
  // "raw" or "heard"; returns when played (plus 150 ms) or cancelled.
  rt::Task<Result<void>> play(std::string kind);
  // Writes the last result into a new folder under Documents and returns its path. Blocks on files.
  Result<std::string> save();
  void cancel();

 private:
  struct Stored {
    std::vector<std::int16_t> raw;
    std::vector<std::int16_t> processed;
    std::vector<std::int16_t> heard;
    records::AudioSettings settings;
    std::size_t processing_delay = 0;
    records::AudioStatus status;
  };
  struct Held;  // what one recording took, given back on every exit
  rt::Task<Result<void>> record_with(Held& held, std::uint32_t secs);
  rt::Task<void> give_back(Held& held);
  bool start_capture(std::uint32_t secs, const records::AudioSettings& settings);

  std::shared_ptr<AudioEngine> engine_;
  std::shared_ptr<MicChecks> checks_;
  Blocking& blocking_;
  rt::Clock& clock_;
  EmitEvent emit_;
  DocumentsFolder documents_;
  std::atomic<std::uint64_t> generation_{0};
  // Held only to read or replace the pointer: a save writes its copy with the lock free, so a cancel on
  // the window thread never waits for the disk.
  std::mutex last_mutex_;
  std::shared_ptr<const Stored> last_;
};

}  // namespace brelk::audio_engine
