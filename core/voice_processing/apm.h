#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/voice_processing/aec3_config.h"

// The classic audio processing module: echo canceller, noise suppressor, gain control and high-pass filter
// of webrtc-audio-processing, built with the program's settings. Every operation takes one 10 ms block
// of interleaved 16-bit samples and returns the library's code (0 = success); none throws.
namespace brelk::voice_processing {

struct ApmSettings {
  std::uint8_t echo_canceller_enabled = 0;
  std::uint8_t gain_controller_enabled = 0;
  std::uint8_t high_pass_filter_enabled = 0;
  std::uint8_t noise_suppression_enabled = 0;
  float default_gain = 1.0F;
};

enum class NsLevel : std::uint8_t { Low, Moderate, High, VeryHigh };

// The module configuration the program asks for (the fields it sets; the rest are the library's).
struct ApmConfig {
  int maximum_internal_processing_rate = 48000;
  bool high_pass_filter = false;
  bool echo_canceller = false;
  bool noise_suppression = false;
  NsLevel noise_suppression_level = NsLevel::Moderate;
  bool gain_controller1 = false;
  bool gain_controller2 = false;
  bool input_volume_controller = false;
  bool adaptive_digital = false;
  float headroom_db = 18.0F;
  float max_gain_db = 9.0F;
  float initial_gain_db = 0.0F;
  float max_gain_change_db_per_second = 1.0F;
  float max_output_noise_level_dbfs = -65.0F;
  float fixed_digital_gain_db = 0.0F;
  bool operator==(const ApmConfig&) const = default;
};

// `BRELK_APM_NS_LEVEL` read now: High only for exactly "high".
NsLevel ns_level_from_environment();
ApmConfig apm_config_for(const ApmSettings& settings, NsLevel ns_level);

class AudioProcessingModule {
 public:
  ~AudioProcessingModule();
  AudioProcessingModule(const AudioProcessingModule&) = delete;
  AudioProcessingModule& operator=(const AudioProcessingModule&) = delete;

  // The near end (microphone), in place.
  int process_stream(std::int16_t* samples, std::size_t count, int rate, int channels);
  // The far end (what the speakers play) as the echo canceller's reference.
  int process_reverse_stream(std::int16_t* samples, std::size_t count, int rate, int channels);
  // The delay between the far-end reference and its echo, for the next near-end block.
  int set_stream_delay_ms(int delay_ms);

  const ApmConfig& config() const { return config_; }
  const Aec3Config& echo_config() const { return echo_config_; }

 private:
  struct Library;
  friend std::unique_ptr<AudioProcessingModule> build_apm(const ApmSettings& settings);
  AudioProcessingModule(ApmConfig config, Aec3Config echo_config, std::unique_ptr<Library> library);

  ApmConfig config_;
  Aec3Config echo_config_;
  std::unique_ptr<Library> library_;
};

std::unique_ptr<AudioProcessingModule> build_apm(const ApmSettings& settings);
// The four switches with default gain 1.0.
std::unique_ptr<AudioProcessingModule> create_apm(bool echo_canceller_enabled, bool gain_controller_enabled,
                                                  bool high_pass_filter_enabled,
                                                  bool noise_suppression_enabled);
// Echo canceller on, gain and noise off; 1.0 for a loudspeaker start, 0.03 for a headphone start.
std::unique_ptr<AudioProcessingModule> create_apm_alt(bool high_pass_filter_enabled, float default_gain);

}  // namespace brelk::voice_processing
