#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/records/settings_args.h"
#include "core/audio/frame.h"

// The processing stages the capture chain and the renderer call: speech probability, echo canceller,
// noise suppression, automatic gain and the playback limiter. Their real back ends live with the voice
// processing; until one is given, `pass_through_stages` stands in for all of them.
namespace brelk::audio_engine {

struct SpeechProbability {
  float p = 0;                // 0..1
  bool model_result = false;  // the speech model (rather than a fallback) gave it
};

class SpeechDetector {
 public:
  virtual ~SpeechDetector() = default;
  virtual SpeechProbability detect(const Frame& analysis) = 0;
};

// The echo canceller's module: the capture side runs the microphone through it, the renderer hands it
// what the speakers play.
class EchoModule {
 public:
  virtual ~EchoModule() = default;
  virtual void process_stream(Frame& frame, std::uint64_t delay_ms) = 0;
  virtual void process_reverse_stream(const Frame& played) = 0;
};

// Noise suppression for one microphone opening; `reference` is the frame after the echo stage.
class NoiseStage {
 public:
  virtual ~NoiseStage() = default;
  virtual void process(Frame& frame, records::NoiseMode mode, const Frame& reference, float mix_target) = 0;
};

// Automatic gain for one microphone opening.
class GainStage {
 public:
  virtual ~GainStage() = default;
  virtual void analyse(const Frame& analysis, float p) = 0;
  virtual void apply(Frame& frame) = 0;
  virtual float gain() const = 0;  // linear, 1.0 = unchanged
  virtual void reset() = 0;
};

// Turns 480 floats (16-bit scale) into 16-bit samples without clipping audibly. False for any other
// length. Keeps state between frames.
class PlaybackLimiter {
 public:
  virtual ~PlaybackLimiter() = default;
  virtual bool process(std::span<const float> in, std::span<std::int16_t> out) = 0;
};

class ProcessingStages {
 public:
  virtual ~ProcessingStages() = default;
  virtual std::unique_ptr<SpeechDetector> speech_detector() = 0;
  virtual std::unique_ptr<EchoModule> echo_module() = 0;
  virtual std::unique_ptr<NoiseStage> noise_stage() = 0;
  virtual std::unique_ptr<GainStage> gain_stage() = 0;
  virtual std::unique_ptr<PlaybackLimiter> playback_limiter() = 0;
};

// Stages that leave the sound as it is. The speech probability follows the level (-60 dB gives 0, -40 dB
// and louder 1), so the gate and the meter work before a speech model exists; the limiter only rounds
// (halves to even), clamps and turns non-finite values into 0.
std::shared_ptr<ProcessingStages> pass_through_stages();

}  // namespace brelk::audio_engine
