#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/records/settings_args.h"
#include "core/audio/frame.h"

// The processing stages the capture chain and the renderer call: speech probability, echo canceller and
// its bypass, band meter, noise suppression, automatic gain and the playback limiter. Their real back ends
// live with the voice processing; until one is given, `pass_through_stages` stands in for all of them.
namespace brelk::audio_engine {

struct SpeechProbability {
  float p = 0;                // 0..1
  bool model_result = false;  // the speech model (rather than a fallback) gave it
};

class SpeechDetector {
 public:
  virtual ~SpeechDetector() = default;
  virtual SpeechProbability detect(const Frame& analysis) = 0;
  // The status's `vad`: "silero" while the speech model gives the probabilities, else "rnnoise".
  virtual std::string_view name() const = 0;
};

// How the echo canceller is built: the high-pass filter below 128 kbit/s, and the echo path's default
// gain (1.0 for a loudspeaker start, 0.03 for a headphone start).
struct EchoModuleConfig {
  bool high_pass = false;
  float default_gain = 1.0F;
};

// The echo canceller's module: the capture side runs the microphone through it, the renderer hands it
// what the speakers play.
class EchoModule {
 public:
  virtual ~EchoModule() = default;
  virtual void process_stream(Frame& frame, std::uint64_t delay_ms) = 0;
  virtual void process_reverse_stream(const Frame& played) = 0;
};

// What the echo bypass is told each frame; levels in dBFS.
struct EchoBypassInput {
  std::uint32_t far_activity = 0;  // bit 0 the newest rendered frame, set when above -40 dBFS
  float far_level_db = -100;
  float speech_prob = 0;
  float mic_db = -100;        // before the echo canceller
  float processed_db = -100;  // after it
};

// Lets the voice past the echo canceller while the microphone hears nothing of the far end.
class EchoBypassStage {
 public:
  virtual ~EchoBypassStage() = default;
  // May crossfade `frame` (the canceller's output) toward `raw`; true on the frame the bypass engages.
  virtual bool decide(const EchoBypassInput& input, const Frame& raw, Frame& frame) = 0;
  // A capture start in headphone mode starts bypassed.
  virtual void reset(bool headphone) = 0;
  virtual bool bypassed() const = 0;
};

// Tells once per stream whether the microphone carries the full band: 1 full, 0 nothing above about
// 8 kHz, 2 no verdict on this frame.
class BandMeter {
 public:
  virtual ~BandMeter() = default;
  virtual std::uint8_t measure(const Frame& raw, bool voice) = 0;
};

// What a noise stage's models tell the status: the mean processing time of one request (the worker's
// in its modes, the DeepFilterNet stage's in the others), and the worker's results that came late or
// were dropped.
struct NoiseFigures {
  double mean_us = 0;
  std::uint64_t late = 0;
  std::uint64_t dropped = 0;
  std::uint64_t backlog = 0;  // frames handed to a suppression thread that it has not finished yet
};

// What the suppressors are told of a frame before the gate.
struct NoiseInput {
  const Frame& reference;  // the frame after the echo stage
  float mix_target = 0;    // the speech decision's background mix target
  float gain = 1.0F;       // the automatic gain now (1.0 while it is off)
  bool high_snr = true;    // the speech decision's high signal-to-noise flag
};

// What the standard mode's worker is told after the gate.
struct AfterGateInput {
  const Frame& reference;
  float mix_target = 0;
  float gain = 1.0F;
  float gate_before = 1.0F;  // the gate's gain before this frame (1.0 while the gate is off)
  float gate_after = 1.0F;   // and after it
  bool agc = false;
  bool noise_known = false;
  float noise_floor_db = -100;
  bool quiet_mix_on = false;  // set by the stage that decides the quiet mix
};

// Noise suppression for one microphone opening, in the chain's order: the hiss filter before the
// automatic gain, the suppressors after it, the standard mode's worker after the gate, and the frame as
// it leaves the chain.
class NoiseStage {
 public:
  virtual ~NoiseStage() = default;
  virtual void filter_hiss(Frame& frame, records::NoiseMode mode, float speech_prob) = 0;
  virtual void suppress(Frame& frame, records::NoiseMode mode, const NoiseInput& input) = 0;
  // The strong mode's denoiser heard voice in its last frame (used while the speech model has no result).
  virtual bool denoiser_hears_voice() const = 0;
  virtual void after_gate(Frame& frame, records::NoiseMode mode, const AfterGateInput& input) = 0;
  virtual void leaving(const Frame& frame) = 0;
  virtual NoiseFigures figures(records::NoiseMode mode) const = 0;
  // The status's `denoise`: what suppresses the mode's noise right now, fallbacks included.
  virtual std::string status(records::NoiseMode mode) const = 0;
};

// What the automatic gain's analysis needs of the speech decision.
struct GainContext {
  float p = 0;
  float noise_floor_db = -100;
  bool noise_known = false;
  records::NoiseMode noise = records::NoiseMode::off;
};

// Automatic gain for one microphone opening: analysis of the microphone, the speaking level learned on
// speech frames, the gain on the frame, and a gain-only module later in the chain.
class GainStage {
 public:
  virtual ~GainStage() = default;
  virtual void analyse(const Frame& analysis, const GainContext& context) = 0;
  // Speech frames only; `far_loud` when the far end played loudly just before.
  virtual void track_speech(const Frame& analysis, const Frame& after_echo, bool far_loud) = 0;
  virtual void apply(Frame& frame) = 0;
  virtual void apply_module(Frame& frame) = 0;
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
  virtual std::unique_ptr<EchoModule> echo_module(const EchoModuleConfig& config) = 0;
  virtual std::unique_ptr<EchoBypassStage> echo_bypass() = 0;
  virtual std::unique_ptr<BandMeter> mic_band_meter() = 0;
  virtual std::unique_ptr<NoiseStage> noise_stage() = 0;
  virtual std::unique_ptr<GainStage> gain_stage() = 0;
  virtual std::unique_ptr<PlaybackLimiter> playback_limiter() = 0;
  // Start the one background load of a model ahead of its first frame; harmless once started.
  virtual void preload_speech_model() = 0;
  virtual void preload_denoiser_model() = 0;
};

// A noise stage that leaves the sound as it is ("off"): the pass-through stages' own, and a base for
// stages that only script their status or figures.
class IdleNoise : public NoiseStage {
 public:
  void filter_hiss(Frame&, records::NoiseMode, float) override {}
  void suppress(Frame&, records::NoiseMode, const NoiseInput&) override {}
  bool denoiser_hears_voice() const override { return false; }
  void after_gate(Frame&, records::NoiseMode, const AfterGateInput&) override {}
  void leaving(const Frame&) override {}
  NoiseFigures figures(records::NoiseMode) const override { return {}; }
  std::string status(records::NoiseMode) const override { return "off"; }
};

// Stages that leave the sound as it is. The speech probability follows the level (-60 dB gives 0, -40 dB
// and louder 1), so the gate and the meter work before a speech model exists; the limiter only rounds
// (halves to even), clamps and turns non-finite values into 0; the bypass never engages and the band
// meter never decides; the noise stage reports "off" in every mode, as nothing suppresses.
std::shared_ptr<ProcessingStages> pass_through_stages();

}  // namespace brelk::audio_engine
