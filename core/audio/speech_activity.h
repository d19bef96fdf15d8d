#pragma once

#include <cstdint>
#include <deque>

#include "core/audio/frame.h"
#include "core/audio/stages.h"

namespace brelk::audio_engine {

// What the speech decision gives the rest of the chain for one frame.
struct SpeechVerdict {
  float level_db = -100;
  float p = 0;
  bool voice = true;
  float noise_floor_db = -100;
  bool noise_known = false;
  bool high_snr = true;
  float mix_target = 0;
  bool audible = false;
  bool quiet = false;
  bool likely_speech = false;
  bool weak_speech = false;
};

// The verdict when the decision does not run (noise off and the gate off).
SpeechVerdict speech_not_judged();

// Keeps the background noise floor and the speaking level of one microphone stream and decides per frame
// whether the user speaks.
class SpeechActivity {
 public:
  // `long_hang_frames`: the gate's long hang counter before this frame.
  SpeechVerdict decide(const Frame& analysis, SpeechProbability probability, std::uint32_t long_hang_frames);

  float noise_floor_db() const { return noise_floor_db_; }
  bool noise_known() const { return noise_known_; }

 private:
  void follow_floor(float level, float p);
  void follow_background(float level, float p);

  std::deque<float> level_history_;
  std::deque<bool> quiet_history_;
  float noise_floor_db_ = -65.0F;
  bool noise_known_ = false;
  float speech_peak_db_ = -100.0F;
  bool has_speech_peak_ = false;
  std::uint32_t silent_frames_ = 0;
  std::uint32_t model_speech_frames_ = 0;
};

}  // namespace brelk::audio_engine
