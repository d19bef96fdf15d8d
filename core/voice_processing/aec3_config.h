#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The echo canceller's tuning as the program states it: the fields of the AEC3 configuration that the
// program sets or lets `BRELK_AEC3_CFG` override, starting from the library's defaults.
namespace brelk::voice_processing {

struct Aec3Config {
  struct EpStrength {
    float default_gain = 1.0F;
    float default_len = 0.83F;
    bool bounded_erl = false;
    bool erle_onset_compensation_in_dominant_nearend = true;
    bool operator==(const EpStrength&) const = default;
  } ep_strength;
  struct Mask {
    float enr_transparent = 0;
    float enr_suppress = 0;
    bool operator==(const Mask&) const = default;
  };
  struct Tuning {
    Mask mask_lf;
    Mask mask_hf;
    float max_inc_factor = 2.0F;
    float max_dec_factor_lf = 0.25F;
    bool operator==(const Tuning&) const = default;
  };
  struct Suppressor {
    std::size_t nearend_average_blocks = 4;
    Tuning normal_tuning{{0.3F, 0.4F}, {0.07F, 0.1F}, 2.0F, 0.25F};
    Tuning nearend_tuning{{1.09F, 1.1F}, {0.1F, 0.3F}, 2.0F, 0.25F};
    struct DominantNearendDetection {
      float enr_threshold = 0.25F;
      float enr_exit_threshold = 10.0F;
      float snr_threshold = 30.0F;
      int hold_duration = 50;
      int trigger_threshold = 12;
      bool use_during_initial_phase = true;
      bool operator==(const DominantNearendDetection&) const = default;
    } dominant_nearend_detection;
    struct HighBandsSuppression {
      float enr_threshold = 1.0F;
      float max_gain_during_echo = 1.0F;
      bool operator==(const HighBandsSuppression&) const = default;
    } high_bands_suppression;
    bool operator==(const Suppressor&) const = default;
  } suppressor;
  struct Filter {
    float initial_state_seconds = 2.5F;
    bool conservative_initial_phase = false;
    bool operator==(const Filter&) const = default;
  } filter;
  struct EchoAudibility {
    bool use_stationarity_properties = false;
    bool use_stationarity_properties_at_init = false;
    bool operator==(const EchoAudibility&) const = default;
  } echo_audibility;

  bool operator==(const Aec3Config&) const = default;
};

// Library defaults, `default_gain`, and the loudspeaker preset when `default_gain` is at least 1.0.
Aec3Config base_aec3_config(float default_gain);

// Applies the items of `BRELK_AEC3_CFG` ("key=number,..."); each unknown key is handed to `unknown`.
// Returns how many items were applied.
std::size_t apply_aec3_overrides(Aec3Config& config, std::string_view items,
                                 const std::function<void(std::string_view key)>& unknown);

// `base_aec3_config` with the overrides of the environment; unknown keys are reported on standard error.
Aec3Config aec3_config_from_environment(float default_gain);

}  // namespace brelk::voice_processing
