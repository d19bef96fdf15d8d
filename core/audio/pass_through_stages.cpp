/*
 * Supplies a set of processing stages that leave the sound essentially alone, so the engine can
 * run without the real processing. The factory at the end hands out a new stage per call. Two of
 * the stages here compute something: speech is judged from the level, and the playback limiter
 * converts float samples to 16 bits.
 */
#include <algorithm>
#include <cmath>

#include "core/audio/stages.h"

namespace brelk::audio_engine {
namespace {

class LevelSpeech final : public SpeechDetector {
 public:
  SpeechProbability detect(const Frame& analysis) override {
    float db = level_db(analysis);
    // Maps -60 dB to 0 and -40 dB to 1 in a straight line, so -50 dB gives 0.5. Silence, at -100
    // dB, is clamped to 0.
    return {std::clamp((db + 60.0F) / 20.0F, 0.0F, 1.0F), false};
  }
  std::string_view name() const override { return "rnnoise"; }
};

class NoEcho final : public EchoModule {
 public:
  void process_stream(Frame&, std::uint64_t) override {}
  void process_reverse_stream(const Frame&) override {}
};

class NoBypass final : public EchoBypassStage {
 public:
  // Leaves the output frame unwritten, in line with the answer that no bypass took place.
  bool decide(const EchoBypassInput&, const Frame&, Frame&) override { return false; }
  void reset(bool) override {}
  bool bypassed() const override { return false; }
};

class NoBandVerdict final : public BandMeter {
 public:
  std::uint8_t measure(const Frame&, bool) override { return 2; }
};

class NoGain final : public GainStage {
 public:
  void analyse(const Frame&, const GainContext&) override {}
  void track_speech(const Frame&, const Frame&, bool) override {}
  void apply(Frame&) override {}
  void apply_module(Frame&) override {}
  // Unity gain, matching the `apply` methods that leave the frame unchanged.
  float gain() const override { return 1.0F; }
  void reset() override {}
};

class ClampLimiter final : public PlaybackLimiter {
 public:
  bool process(std::span<const float> in, std::span<std::int16_t> out) override {
    // Both spans must hold exactly one frame; otherwise nothing is written and the caller gets
    // false.
    if (in.size() != kFrameSamples || out.size() != kFrameSamples) {
      return false;
    }
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
      // NaN would pass through the clamp, and casting it to an integer is undefined, so it becomes
      // silence. Infinities also become 0, not full scale.
      float x = std::isfinite(in[i]) ? in[i] : 0.0F;
      // The clamp comes before the cast, so 40000 becomes 32767 instead of overflowing. In the
      // default rounding mode halves go to the even value: 2.5 gives 2, where `round_to_i16` gives
      // 3.
      out[i] = static_cast<std::int16_t>(std::clamp(std::nearbyint(x), -32768.0F, 32767.0F));
    }
    return true;
  }
};

class PassThrough final : public ProcessingStages {
 public:
  std::unique_ptr<SpeechDetector> speech_detector() override { return std::make_unique<LevelSpeech>(); }
  std::unique_ptr<EchoModule> echo_module(const EchoModuleConfig&) override {
    return std::make_unique<NoEcho>();
  }
  std::unique_ptr<EchoBypassStage> echo_bypass() override { return std::make_unique<NoBypass>(); }
  std::unique_ptr<BandMeter> mic_band_meter() override { return std::make_unique<NoBandVerdict>(); }
  std::unique_ptr<NoiseStage> noise_stage() override { return std::make_unique<IdleNoise>(); }
  std::unique_ptr<GainStage> gain_stage() override { return std::make_unique<NoGain>(); }
  std::unique_ptr<PlaybackLimiter> playback_limiter() override { return std::make_unique<ClampLimiter>(); }
  void preload_speech_model() override {}
  void preload_denoiser_model() override {}
};

}  // namespace

// Callers see just the `ProcessingStages` interface, as the classes above are local to this file.
std::shared_ptr<ProcessingStages> pass_through_stages() {
  return std::make_shared<PassThrough>();
}

}  // namespace brelk::audio_engine
