/*
 * Sets up the state that capture, playback and the device threads share, hands re-open requests to
 * the thread that serves them, and settles the raw-mode policy from the environment or the
 * setting. A request only raises a flag and wakes the waiter, which takes both flags at once.
 */
#include "core/audio/engine_shared.h"

#include <utility>

#include "base/env/env.h"

namespace brelk::audio_engine {

CaptureChainState::CaptureChainState(ProcessingStages& stages)
    : speech_detector(stages.speech_detector()),
      band(stages.mic_band_meter()),
      gain(stages.gain_stage()),
      echo_bypass(stages.echo_bypass()),
      noise(stages.noise_stage()) {}

// Members initialise in the header's order, so `stages` is set before `chain` and the two limiters
// read it.
EngineShared::EngineShared(rt::Clock& clock_in, std::shared_ptr<ProcessingStages> stages_in)
    : clock(clock_in),
      stages(std::move(stages_in)),
      chain(*stages),
      output_limiter(stages->playback_limiter()),
      monitor_limiter(stages->playback_limiter()) {
  meter.threshold = -50;
}

void ReopenRequests::request(bool input) {
  {
    std::lock_guard lock(mutex_);
    (input ? asked_.input : asked_.output) = true;
  }
  wake_.notify_all();
}

std::optional<ReopenRequests::Asked> ReopenRequests::wait(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // A stop wins over a waiting request, which then stays unserved.
  if (!wake_.wait(lock, stop, [&] { return asked_.input || asked_.output; }) || stop.stop_requested()) {
    return std::nullopt;
  }
  // Cleared under the lock, so repeated requests merge into one re-opening per direction.
  return std::exchange(asked_, Asked{});
}

records::Policy effective_raw_policy(records::Policy setting) {
  auto forced = env::get("BRELK_MIC_RAW");
  if (forced == "auto") {
    return records::Policy::auto_;
  }
  if (forced == "on") {
    return records::Policy::on;
  }
  if (forced == "off") {
    return records::Policy::off;
  }
  return setting;
}

bool raw_policy_forced() {
  auto forced = env::get("BRELK_MIC_RAW");
  return forced == "auto" || forced == "on" || forced == "off";
}

records::AudioSettings settings_of(const EngineShared& shared) {
  std::lock_guard lock(shared.settings_mutex);
  return shared.voice_settings;
}

}  // namespace brelk::audio_engine
