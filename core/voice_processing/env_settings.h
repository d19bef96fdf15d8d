#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The processing tunables of the environment (BRELK_*). The readers parse the environment as it is now;
// the cached accessors read once per process and keep the value, so a change of the environment later in
// the run has no effect. Invalid values give the default without a message.
namespace brelk::voice_processing {

// Value forms shared by the variables.
namespace env_form {
// True unless the value is exactly "off"; unset and non-UTF-8 values count as on.
bool on_unless_off(const std::optional<std::string>& value);
// Decimal digits with an optional leading "+", at most 4,294,967,295.
std::optional<std::uint32_t> unsigned_number(const std::optional<std::string>& value);
// A decimal floating-point number without blanks around it; NaN is refused.
std::optional<double> number(const std::optional<std::string>& value);
// As `number`, infinities refused as well.
std::optional<double> finite_number(const std::optional<std::string>& value);
bool valid_utf8(std::string_view text);
}  // namespace env_form

struct DfnThresholds {
  float min_db = -15.0F;
  float max_erb_db = 35.0F;
  float max_df_db = 35.0F;
  bool operator==(const DfnThresholds&) const = default;
};

struct MicStartValues {
  std::uint32_t window_frames = 20;
  float initial_peak = 0.05011872F;  // -26 dBFS as a linear amplitude
  bool adaptive = true;
  bool operator==(const MicStartValues&) const = default;
};

// Readers: the environment now.
DfnThresholds read_dfn_thresholds();
MicStartValues read_mic_start_values();
bool read_dfn_normalize();
bool read_echo_bypass();
bool read_dfn_vad();
bool read_denoise_rnnoise();
float read_mumble_strength();
float read_mumble_presence();
float read_mumble_quiet_mix();
std::uint32_t read_mumble_early();
// The high-frequency floor of the strong-mode denoiser as a linear gain (0 = no floor); read per build.
float read_dfn_hf_floor();

// Cached: the first call anywhere in the process reads, concurrent first callers wait for it.
const DfnThresholds& dfn_thresholds();
const MicStartValues& mic_start_values();
bool dfn_normalize();
bool echo_bypass_enabled();
bool dfn_vad();
bool denoise_rnnoise();
float mumble_strength();
float mumble_presence();
float mumble_quiet_mix();
std::uint32_t mumble_early();

}  // namespace brelk::voice_processing
