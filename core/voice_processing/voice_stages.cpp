/*
 * Assembles the voice path's stages behind the engine's interfaces. VoiceStages is the factory: it
 * creates the echo, bypass, band, gain and limiter stages itself and asks the back ends for the
 * speech detector and the inner noise stage. Each adapter keeps its state between frames in its
 * own object, so a stage belongs to one stream of consecutive frames.
 */
#include "core/voice_processing/voice_stages.h"

#include "core/voice_processing/apm.h"
#include "core/voice_processing/automatic_gain.h"
#include "core/voice_processing/classic_noise.h"
#include "core/voice_processing/echo_bypass.h"
#include "core/voice_processing/env_settings.h"
#include "core/voice_processing/field_trials.h"
#include "core/voice_processing/mic_band.h"
#include "core/voice_processing/playback_limiter.h"

namespace brelk::voice_processing {
namespace {

using namespace audio_engine;

class ClassicEcho final : public EchoModule {
 public:
  explicit ClassicEcho(const EchoModuleConfig& config)
      : module_([&] {
          // The field trials are installed inside the initialiser because the constructor body
          // would run only after the module had been created.
          install_field_trials();
          return create_apm_alt(config.high_pass, config.default_gain);
        }()) {}

  // Failures leave the frame as the module left it.
  void process_stream(Frame& frame, std::uint64_t delay_ms) override {
    // The cap is applied in 64 bits before the cast, so a delay too large for an int becomes 500
    // ms instead of a wrapped value. It is set anew before each frame.
    module_->set_stream_delay_ms(static_cast<int>(std::min<std::uint64_t>(delay_ms, 500)));
    module_->process_stream(frame.data(), frame.size(), static_cast<int>(kRate), 1);
  }
  void process_reverse_stream(const Frame& played) override {
    // The module works on a copy, so nothing it writes to the buffer can reach the caller's const
    // frame.
    reverse_ = played;
    module_->process_reverse_stream(reverse_.data(), reverse_.size(), static_cast<int>(kRate), 1);
  }

 private:
  std::unique_ptr<AudioProcessingModule> module_;
  Frame reverse_{};
};

// `BRELK_ECHO_BYPASS=off` stops the detection: the frame always leaves as the canceller made it.
class Bypass final : public EchoBypassStage {
 public:
  bool decide(const EchoBypassInput& input, const Frame& raw, Frame& frame) override {
    // The switch is asked on each call; when it is off, neither the frame nor the state is
    // touched.
    if (!echo_bypass_enabled()) {
      return false;
    }
    return decide_echo_bypass(state_, input, raw, frame);
  }
  void reset(bool headphone) override { state_ = EchoBypass::for_start(headphone); }
  bool bypassed() const override { return state_.bypass; }

 private:
  EchoBypass state_;
};

// The analyzer carries its findings from frame to frame, so the band reported for a frame can rest
// on earlier ones.
class MicBand final : public BandMeter {
 public:
  std::uint8_t measure(const Frame& raw, bool voice) override {
    return measure_mic_band(analyzer_, raw, voice);
  }

 private:
  MicBandAnalyzer analyzer_;
};

// The shared pointer keeps the back ends alive as long as this factory. It must not be null, since
// the methods that forward to it do so without a check.
class VoiceStages final : public ProcessingStages {
 public:
  explicit VoiceStages(std::shared_ptr<ProcessingStages> back_ends) : back_ends_(std::move(back_ends)) {}

  std::unique_ptr<SpeechDetector> speech_detector() override { return back_ends_->speech_detector(); }
  std::unique_ptr<EchoModule> echo_module(const EchoModuleConfig& config) override {
    return std::make_unique<ClassicEcho>(config);
  }
  std::unique_ptr<EchoBypassStage> echo_bypass() override { return std::make_unique<Bypass>(); }
  std::unique_ptr<BandMeter> mic_band_meter() override { return std::make_unique<MicBand>(); }
  std::unique_ptr<NoiseStage> noise_stage() override {
    // The classic stage takes ownership of a back-end stage requested just for it, and passes
    // frames on to it.
    return std::make_unique<ClassicNoiseStage>(back_ends_->noise_stage());
  }
  std::unique_ptr<GainStage> gain_stage() override { return std::make_unique<AutomaticGain>(); }
  std::unique_ptr<audio_engine::PlaybackLimiter> playback_limiter() override {
    return new_playback_limiter();
  }
  void preload_speech_model() override { back_ends_->preload_speech_model(); }
  void preload_denoiser_model() override { back_ends_->preload_denoiser_model(); }

 private:
  std::shared_ptr<ProcessingStages> back_ends_;
};

}  // namespace

std::shared_ptr<ProcessingStages> voice_processing_stages(std::shared_ptr<ProcessingStages> back_ends) {
  return std::make_shared<VoiceStages>(std::move(back_ends));
}

}  // namespace brelk::voice_processing
