#pragma once

#include <memory>
#include <string>

#include "base/runtime/thread_name.h"
#include "core/audio/engine_shared.h"

namespace brelk::audio_engine {

// The speaker bench: the playback mix rendered one 10 ms frame per 10 ms of the engine's clock on the
// thread "brelk-bench-speaker", kept in memory (one hour at most) and written to `path` as a mono 16-bit
// 48 kHz WAV file when it is dropped, so the file is complete once the output has closed.
class SpeakerBench {
 public:
  SpeakerBench(std::shared_ptr<EngineShared> shared, std::string path);

 private:
  SpeakerBench(std::shared_ptr<EngineShared> shared, std::string path, rt::Clock::TimePoint first_deadline);

  rt::NamedThread thread_;
};

void run_speaker_bench(std::stop_token stop, EngineShared& shared, const std::string& path,
                       rt::Clock::TimePoint deadline);

}  // namespace brelk::audio_engine
