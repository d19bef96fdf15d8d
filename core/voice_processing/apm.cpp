/*
 * Wraps the webrtc audio processing library behind calls that work on interleaved 16-bit blocks.
 * Building a module reads the environment, turns the settings into a config and pushes that config
 * into the library's components. Each block is then checked and split into float channels,
 * processed in place and written back only on success. Both directions use the same scratch
 * buffers, so calls on one module must not overlap.
 */
#include "core/voice_processing/apm.h"

#include <webrtc/common.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "base/env/env.h"
#include "base/log/log.h"

namespace brelk::voice_processing {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::apm";

// webrtc-audio-processing 0.3 predates the AEC3 configuration, AGC2 and the internal-rate setting; say
// once per process what stands in for them.
void log_what_cannot_apply() {
  static std::once_flag once;
  // Modules can be built many times and from several threads; the flag lets a single call write
  // the message and makes the others wait for it.
  std::call_once(once, [] {
    LOG_INFO(
        "audio: webrtc-audio-processing 0.3 cannot apply: the AEC3 configuration (BRELK_AEC3_CFG is read, "
        "only the echo path gain has a counterpart, the suppression level), the 48 kHz internal rate (it "
        "splits 48 kHz into bands), AGC2 (its adaptive digital mode stands in: headroom as target level, "
        "maximum gain as compression gain, limiter on; initial gain, change rate and noise limit have no "
        "setting)");
  });
}

webrtc::EchoCancellation::SuppressionLevel suppression_for(float default_gain) {
  // A headphone start expects little echo: suppress gently so the voice stays untouched.
  return default_gain >= 1.0F ? webrtc::EchoCancellation::kModerateSuppression
                              : webrtc::EchoCancellation::kLowSuppression;
}

webrtc::NoiseSuppression::Level ns_level_of(NsLevel level) {
  // There is no default label, so a compiler can warn when a new level is not handled. The return
  // after the switch serves values outside the enumerators.
  switch (level) {
    case NsLevel::Low:
      return webrtc::NoiseSuppression::kLow;
    case NsLevel::Moderate:
      return webrtc::NoiseSuppression::kModerate;
    case NsLevel::High:
      return webrtc::NoiseSuppression::kHigh;
    case NsLevel::VeryHigh:
      return webrtc::NoiseSuppression::kVeryHigh;
  }
  return webrtc::NoiseSuppression::kModerate;
}

}  // namespace

// Defined here and merely declared in the header, which keeps the webrtc types out of the files
// that include it.
struct AudioProcessingModule::Library {
  std::unique_ptr<webrtc::AudioProcessing> apm;
  std::vector<float> channels;  // deinterleaved, channel after channel
  // Points into `channels`, one entry per channel. A resize may move that storage, so load sets
  // the pointers again for each block.
  std::vector<float*> pointers;

  // Deinterleaves into floats of -1..1; false for a block that is not 10 ms.
  bool load(const std::int16_t* samples, std::size_t count, int rate, int channel_count) {
    // `count` covers all channels: at 48000 Hz a block has 480 samples for mono and 960 for
    // stereo. The signs are checked first because a negative number cast to std::size_t would turn
    // into a huge one.
    if (samples == nullptr || rate <= 0 || channel_count <= 0 ||
        count != static_cast<std::size_t>(rate / 100) * static_cast<std::size_t>(channel_count)) {
      return false;
    }
    auto frames = static_cast<std::size_t>(rate / 100);
    auto c = static_cast<std::size_t>(channel_count);
    channels.resize(count);
    pointers.resize(c);
    for (std::size_t ch = 0; ch < c; ++ch) {
      // With 480 frames, channel 0 starts at index 0 and channel 1 at index 480.
      pointers[ch] = channels.data() + ch * frames;
      for (std::size_t i = 0; i < frames; ++i) {
        // In stereo, frame 2 of channel 1 comes from samples[5]. Dividing by 32768 maps -32768 to
        // exactly -1.0 and 32767 to just below 1.0.
        pointers[ch][i] = static_cast<float>(samples[i * c + ch]) / 32768.0F;
      }
    }
    return true;
  }

  // Relies on a successful load with the same `count` and `channel_count`, which set up the
  // pointers and ruled out a zero divisor.
  void store(std::int16_t* samples, std::size_t count, int channel_count) const {
    auto c = static_cast<std::size_t>(channel_count);
    std::size_t frames = count / c;
    for (std::size_t ch = 0; ch < c; ++ch) {
      for (std::size_t i = 0; i < frames; ++i) {
        // The limits come before the cast because a float outside the 16-bit range has no defined
        // conversion. An output of 1.0 scales to 32768 and is stored as 32767.
        float v = std::nearbyint(std::clamp(pointers[ch][i] * 32768.0F, -32768.0F, 32767.0F));
        samples[i * c + ch] = static_cast<std::int16_t>(v);
      }
    }
  }
};

NsLevel ns_level_from_environment() {
  auto value = env::get("BRELK_APM_NS_LEVEL");
  return value && *value == "high" ? NsLevel::High : NsLevel::Moderate;
}

// Any nonzero byte switches a part on. Fields not set here keep the defaults of ApmConfig, among
// them the headroom, the maximum gain and the input volume controller, which stays off.
ApmConfig apm_config_for(const ApmSettings& settings, NsLevel ns_level) {
  ApmConfig config;
  config.high_pass_filter = settings.high_pass_filter_enabled != 0;
  config.echo_canceller = settings.echo_canceller_enabled != 0;
  config.noise_suppression = settings.noise_suppression_enabled != 0;
  config.noise_suppression_level = ns_level;
  // One switch drives both this flag and the adaptive mode, so the two are always equal in a
  // config made here.
  config.gain_controller2 = settings.gain_controller_enabled != 0;
  config.adaptive_digital = settings.gain_controller_enabled != 0;
  return config;
}

AudioProcessingModule::AudioProcessingModule(ApmConfig config, Aec3Config echo_config,
                                             std::unique_ptr<Library> library)
    : config_(config), echo_config_(echo_config), library_(std::move(library)) {}

// The destructor has to be defined where Library is a complete type, since the unique_ptr deletes
// it.
AudioProcessingModule::~AudioProcessingModule() = default;

int AudioProcessingModule::process_stream(std::int16_t* samples, std::size_t count, int rate, int channels) {
  // A refused block returns before the library is called, so neither the samples nor the library's
  // state change.
  if (!library_->load(samples, count, rate, channels)) {
    return webrtc::AudioProcessing::kBadDataLengthError;
  }
  webrtc::StreamConfig stream(rate, channels);
  // Input and output are the same scratch channels. The caller's samples are not touched until
  // store runs, so they keep their content when the library reports an error.
  int code =
      library_->apm->ProcessStream(library_->pointers.data(), stream, stream, library_->pointers.data());
  if (code == webrtc::AudioProcessing::kNoError) {
    library_->store(samples, count, channels);
  }
  return code;
}

int AudioProcessingModule::process_reverse_stream(std::int16_t* samples, std::size_t count, int rate,
                                                  int channels) {
  if (!library_->load(samples, count, rate, channels)) {
    return webrtc::AudioProcessing::kBadDataLengthError;
  }
  webrtc::StreamConfig stream(rate, channels);
  int code = library_->apm->ProcessReverseStream(library_->pointers.data(), stream, stream,
                                                 library_->pointers.data());
  if (code == webrtc::AudioProcessing::kNoError) {
    // The far-end block is overwritten too, with what the library returned for it.
    library_->store(samples, count, channels);
  }
  return code;
}

int AudioProcessingModule::set_stream_delay_ms(int delay_ms) {
  return library_->apm->set_stream_delay_ms(delay_ms);
}

std::unique_ptr<AudioProcessingModule> build_apm(const ApmSettings& settings) {
  log_what_cannot_apply();
  // The variables are read at each build, so a later change reaches new modules but not existing
  // ones.
  Aec3Config echo = aec3_config_from_environment(settings.default_gain);
  ApmConfig config = apm_config_for(settings, ns_level_from_environment());

  // These options are handed over at creation, unlike the component settings further down, which
  // are made on the finished object.
  webrtc::Config extra;
  extra.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));  // the library takes ownership
  extra.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  extra.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(config.input_volume_controller));
  auto library = std::make_unique<AudioProcessingModule::Library>();
  library->apm.reset(webrtc::AudioProcessing::Create(extra));
  auto& apm = *library->apm;
  apm.high_pass_filter()->Enable(config.high_pass_filter);
  apm.echo_cancellation()->enable_drift_compensation(false);
  // Takes the gain after the overrides. A start gain of 1.0 with "default_gain=0.5" therefore gets
  // low suppression, although the stored config still carries the loudspeaker preset.
  apm.echo_cancellation()->set_suppression_level(suppression_for(echo.ep_strength.default_gain));
  apm.echo_cancellation()->Enable(config.echo_canceller);
  apm.noise_suppression()->set_level(ns_level_of(config.noise_suppression_level));
  apm.noise_suppression()->Enable(config.noise_suppression);
  apm.gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
  // The library expects the target as a positive distance below full scale, so the default
  // headroom of 18.0 means -18 dBFS.
  apm.gain_control()->set_target_level_dbfs(static_cast<int>(config.headroom_db));
  apm.gain_control()->set_compression_gain_db(static_cast<int>(config.max_gain_db));
  apm.gain_control()->enable_limiter(true);
  apm.gain_control()->Enable(config.gain_controller2);
  apm.Initialize();
  // Room for 10 ms of 48 kHz stereo, 480 frames times 2 channels, so load does not allocate for
  // blocks up to that size.
  library->channels.reserve(960);
  library->pointers.reserve(2);
  // The constructor is private and build_apm is a friend; std::make_unique could not reach it.
  return std::unique_ptr<AudioProcessingModule>(new AudioProcessingModule(config, echo, std::move(library)));
}

std::unique_ptr<AudioProcessingModule> create_apm(bool echo_canceller_enabled, bool gain_controller_enabled,
                                                  bool high_pass_filter_enabled,
                                                  bool noise_suppression_enabled) {
  // The values are matched by position, and the first four fields share one type, so swapped
  // switches would still compile.
  return build_apm({echo_canceller_enabled, gain_controller_enabled, high_pass_filter_enabled,
                    noise_suppression_enabled, 1.0F});
}

std::unique_ptr<AudioProcessingModule> create_apm_alt(bool high_pass_filter_enabled, float default_gain) {
  return build_apm({1, 0, high_pass_filter_enabled, 0, default_gain});
}

}  // namespace brelk::voice_processing
