/*
 * Builds the echo canceller's tuning in two steps: a base chosen from the start gain, then
 * overrides read as "key=number" items from one environment variable. Each item passes through a
 * key lookup that yields a typed pointer into the config, and the number is converted to the type
 * behind that pointer. The base has to come first, since the overrides write straight into it and
 * the last write to a field stands.
 */
#include "core/voice_processing/aec3_config.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <variant>

#include "base/env/env.h"

namespace brelk::voice_processing {
namespace {

using Field = std::variant<float*, int*, std::size_t*, bool*>;

// Keys match exactly, with no trimming or case folding. The returned pointer aims into `c`, so it
// is valid only as long as that config lives, and its type selects the conversion in
// apply_aec3_overrides. A new key needs a line here and a field of one of the four Field types.
Field field_of(Aec3Config& c, std::string_view key) {
  auto& s = c.suppressor;
  auto& d = s.dominant_nearend_detection;
  if (key == "default_gain")
    return &c.ep_strength.default_gain;
  if (key == "default_len")
    return &c.ep_strength.default_len;
  if (key == "bounded_erl")
    return &c.ep_strength.bounded_erl;
  if (key == "erle_onset_compensation")
    return &c.ep_strength.erle_onset_compensation_in_dominant_nearend;
  if (key == "enr_threshold")
    return &d.enr_threshold;
  if (key == "enr_exit_threshold")
    return &d.enr_exit_threshold;
  if (key == "snr_threshold")
    return &d.snr_threshold;
  if (key == "hold_duration")
    return &d.hold_duration;
  if (key == "trigger_threshold")
    return &d.trigger_threshold;
  if (key == "use_during_initial_phase")
    return &d.use_during_initial_phase;
  if (key == "normal_lf_transparent")
    return &s.normal_tuning.mask_lf.enr_transparent;
  if (key == "normal_lf_suppress")
    return &s.normal_tuning.mask_lf.enr_suppress;
  if (key == "normal_hf_transparent")
    return &s.normal_tuning.mask_hf.enr_transparent;
  if (key == "normal_hf_suppress")
    return &s.normal_tuning.mask_hf.enr_suppress;
  if (key == "normal_max_inc")
    return &s.normal_tuning.max_inc_factor;
  if (key == "normal_max_dec_lf")
    return &s.normal_tuning.max_dec_factor_lf;
  if (key == "nearend_lf_transparent")
    return &s.nearend_tuning.mask_lf.enr_transparent;
  if (key == "nearend_lf_suppress")
    return &s.nearend_tuning.mask_lf.enr_suppress;
  if (key == "nearend_hf_transparent")
    return &s.nearend_tuning.mask_hf.enr_transparent;
  if (key == "nearend_hf_suppress")
    return &s.nearend_tuning.mask_hf.enr_suppress;
  if (key == "nearend_max_inc")
    return &s.nearend_tuning.max_inc_factor;
  if (key == "nearend_max_dec_lf")
    return &s.nearend_tuning.max_dec_factor_lf;
  if (key == "nearend_average_blocks")
    return &s.nearend_average_blocks;
  if (key == "hb_enr_threshold")
    return &s.high_bands_suppression.enr_threshold;
  if (key == "hb_max_gain_during_echo")
    return &s.high_bands_suppression.max_gain_during_echo;
  if (key == "initial_state_seconds")
    return &c.filter.initial_state_seconds;
  if (key == "conservative_initial_phase")
    return &c.filter.conservative_initial_phase;
  if (key == "use_stationarity")
    return &c.echo_audibility.use_stationarity_properties;
  if (key == "use_stationarity_at_init")
    return &c.echo_audibility.use_stationarity_properties_at_init;
  // A null float pointer marks an unknown key, so the caller needs to test just that one
  // alternative of the variant.
  return static_cast<float*>(nullptr);
}

// The longest prefix that reads as a decimal number; 0.0 when there is none.
double leading_number(std::string_view text) {
  // strtod reads up to a terminating zero, which a view into the middle of the item list does not
  // have. "1.5dB" gives 1.5, and "nan" is read as a NaN.
  std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

// Integers truncate toward zero; values beyond the field's range saturate.
template <typename T>
T truncated(double value) {
  // A NaN would pass both range checks below, and converting it to an integer is undefined.
  if (std::isnan(value)) {
    return 0;
  }
  double t = std::trunc(value);
  // For an unsigned field the lowest value is 0, so -2 becomes 0 instead of wrapping to a huge
  // count.
  if (t <= static_cast<double>(std::numeric_limits<T>::lowest())) {
    return std::numeric_limits<T>::lowest();
  }
  // The comparison includes equality because the largest std::size_t rounds up when turned into a
  // double; a value equal to that would already be out of range for the cast.
  if (t >= static_cast<double>(std::numeric_limits<T>::max())) {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(t);
}

}  // namespace

Aec3Config base_aec3_config(float default_gain) {
  Aec3Config config;
  config.ep_strength.default_gain = default_gain;
  // Values set here replace the struct's defaults: hold_duration goes from 50 to 80, for example,
  // while at 0.03 it stays 50.
  if (default_gain >= 1.0F) {  // a NaN is no loudspeaker
    auto& d = config.suppressor.dominant_nearend_detection;
    d.enr_threshold = 2.0F;
    d.enr_exit_threshold = 15.0F;
    d.snr_threshold = 15.0F;
    d.hold_duration = 80;
    d.trigger_threshold = 8;
    d.use_during_initial_phase = false;
    config.suppressor.normal_tuning.max_inc_factor = 4.0F;
    config.suppressor.nearend_tuning.max_inc_factor = 4.0F;
  }
  return config;
}

std::size_t apply_aec3_overrides(Aec3Config& config, std::string_view items,
                                 const std::function<void(std::string_view key)>& unknown) {
  std::size_t applied = 0;
  while (!items.empty()) {
    auto comma = items.find(',');
    std::string_view item = items.substr(0, comma);
    // The rest is cut off before the item is checked, so each `continue` below still moves on and
    // the loop ends. After the last item the view becomes empty.
    items = comma == std::string_view::npos ? std::string_view() : items.substr(comma + 1);
    auto equals = item.find('=');
    // Empty items and items without "=" are dropped without a report and are not counted. "=3"
    // gets past this check and is reported with an empty key.
    if (item.empty() || equals == std::string_view::npos) {
      continue;
    }
    std::string_view key = item.substr(0, equals);
    double value = leading_number(item.substr(equals + 1));
    Field field = field_of(config, key);
    if (auto* f = std::get_if<float*>(&field); f && *f == nullptr) {
      unknown(key);
      continue;
    }
    std::visit(
        [&](auto* target) {
          using T = std::remove_pointer_t<decltype(target)>;
          // The branch is picked at compile time from the field's type, so "70.9" is stored as 70
          // in an int field but as 70.9F in a float field.
          if constexpr (std::is_same_v<T, float>) {
            *target = static_cast<float>(value);
          } else if constexpr (std::is_same_v<T, bool>) {
            *target = value != 0.0;  // a NaN is not 0.0
          } else {
            *target = truncated<T>(value);
          }
        },
        field);
    ++applied;
  }
  return applied;
}

Aec3Config aec3_config_from_environment(float default_gain) {
  Aec3Config config = base_aec3_config(default_gain);
  if (auto items = env::get("BRELK_AEC3_CFG")) {
    apply_aec3_overrides(config, *items, [](std::string_view key) {
      // The key is a view without a terminator, so its length is passed as the precision.
      std::fprintf(stderr, "BRELK_AEC3_CFG: unknown key %.*s\n", static_cast<int>(key.size()), key.data());
      std::fflush(stderr);
    });
  }
  return config;
}

}  // namespace brelk::voice_processing
