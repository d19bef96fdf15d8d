#include "core/audio/engine_shared.h"

namespace brelk::audio_engine {

CaptureChainState::CaptureChainState(ProcessingStages& stages)
    : speech_detector(stages.speech_detector()), gain(stages.gain_stage()), noise(stages.noise_stage()) {}

EngineShared::EngineShared(rt::Clock& clock_in, std::shared_ptr<ProcessingStages> stages_in)
    : clock(clock_in),
      stages(std::move(stages_in)),
      chain(*stages),
      output_limiter(stages->playback_limiter()),
      monitor_limiter(stages->playback_limiter()) {
  meter.threshold = -50;
}

records::AudioSettings settings_of(const EngineShared& shared) {
  std::lock_guard lock(shared.settings_mutex);
  return shared.voice_settings;
}

}  // namespace brelk::audio_engine
