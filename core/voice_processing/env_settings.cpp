/*
 * Turns environment variables into typed settings. The env_form parsers are strict and answer bad
 * text with no value; the read_ functions look the variable up on every call, put a default in
 * place of a missing value and clamp numbers where a range applies. The functions without the
 * prefix call their read_ partner once and keep the answer for the life of the process, so a
 * variable must be set before the first use of its setting.
 */
#include "core/voice_processing/env_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/env/env.h"

namespace brelk::voice_processing {
namespace env_form {

bool valid_utf8(std::string_view text) {
  // The smallest code point allowed for 0 to 3 continuation bytes. It refuses overlong forms: C0
  // 80 decodes to 0, below the 0x80 needed for two bytes.
  static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    if (c >= 0x80) {
      // The lead byte tells how many bytes follow. A stray continuation byte such as 0x80 matches
      // no pattern and is refused, as is a sequence cut off by the end of the text.
      extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 0;
      if (extra == 0 || i + extra >= text.size()) {
        return false;
      }
    }
    // The mask strips the length marker, leaving 5, 4 or 3 payload bits. For C3 A9 this gives 3,
    // and the loop makes it (3 << 6) | 0x29 = 0xE9.
    std::uint32_t code = extra == 0 ? c : c & (0x3FU >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 0x2) {
        return false;
      }
      code = (code << 6) | (next & 0x3FU);
    }
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

bool on_unless_off(const std::optional<std::string>& value) {
  // Nothing but the exact lower-case word switches off: an unset variable, "OFF" and "0" all leave
  // the setting on.
  return !(value && *value == "off");
}

std::optional<std::uint32_t> unsigned_number(const std::optional<std::string>& value) {
  if (!value) {
    return std::nullopt;
  }
  std::string_view text = *value;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  // Refuses blanks, a minus and a second plus before the conversion; the empty text is tested on
  // its own because all_of accepts it.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t result = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  // Digits beyond 32 bits, such as 4294967296, end here as no value instead of wrapping.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return result;
}

std::optional<double> number(const std::optional<std::string>& value) {
  if (!value || !valid_utf8(*value)) {
    return std::nullopt;
  }
  std::string_view text = *value;
  bool plus = !text.empty() && text.front() == '+';
  if (plus) {
    text.remove_prefix(1);
    // from_chars takes no leading plus, hence the removal above, but it does take a minus: without
    // this test "+-5" would be read as -5.
    if (!text.empty() && text.front() == '-') {
      return std::nullopt;
    }
  }
  if (text.empty()) {
    return std::nullopt;
  }
  double result = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  // The whole text has to be a number, so "3dB" fails. NaN is refused because clamping would let
  // it through; infinity passes, and finite_number exists for callers that cannot use it.
  if (error != std::errc() || end != text.data() + text.size() || std::isnan(result)) {
    return std::nullopt;
  }
  return result;
}

std::optional<double> finite_number(const std::optional<std::string>& value) {
  auto result = number(value);
  if (result && !std::isfinite(*result)) {
    return std::nullopt;
  }
  return result;
}

}  // namespace env_form

namespace {

std::string trim(std::string_view text) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

float clamped_float(std::string_view name, float fallback, float lo, float hi) {
  auto value = env_form::finite_number(env::get(name));
  // An infinite value counts as missing and yields the fallback, not the nearer limit.
  return std::clamp(value ? static_cast<float>(*value) : fallback, lo, hi);
}

}  // namespace

DfnThresholds read_dfn_thresholds() {
  auto value = env::get("BRELK_DFN_THRESH");
  if (!value || !env_form::valid_utf8(*value)) {
    return {};
  }
  std::vector<float> numbers;
  std::string_view rest = *value;
  while (true) {
    auto comma = rest.find(',');
    // A piece that is no number is skipped without ending the loop, so the count below is of
    // parsed numbers, and anything but three gives the default thresholds. Blanks around a piece
    // are allowed: "1, 2, 3" works.
    if (auto parsed = env_form::number(trim(rest.substr(0, comma)))) {
      numbers.push_back(static_cast<float>(*parsed));
    }
    if (comma == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(comma + 1);
  }
  if (numbers.size() != 3) {
    return {};
  }
  return {numbers[0], numbers[1], numbers[2]};
}

MicStartValues read_mic_start_values() {
  MicStartValues values;
  if (auto window = env_form::unsigned_number(env::get("BRELK_MIC_WINDOW_FRAMES"))) {
    // A value of 5 becomes 10 and 99 becomes 30; unset or malformed text leaves the default of the
    // struct.
    values.window_frames = std::clamp<std::uint32_t>(*window, 10, 30);
  }
  auto peak_db = env_form::number(env::get("BRELK_MIC_INITIAL_PEAK_DB"));
  double db = std::clamp(peak_db.value_or(-26.0), -30.0, -10.0);
  // Decibels to linear amplitude: the default of -26 dB gives about 0.05.
  values.initial_peak = static_cast<float>(std::pow(10.0, db / 20.0));
  values.adaptive = env_form::on_unless_off(env::get("BRELK_MIC_ADAPTIVE"));
  return values;
}

bool read_dfn_normalize() {
  return env_form::on_unless_off(env::get("BRELK_DFN_NORMALIZE"));
}

bool read_echo_bypass() {
  return env_form::on_unless_off(env::get("BRELK_ECHO_BYPASS"));
}

bool read_dfn_vad() {
  return env_form::on_unless_off(env::get("BRELK_DFN_VAD"));
}

bool read_denoise_rnnoise() {
  auto value = env::get("BRELK_DENOISE");
  // The length test matches the seven letters compared below, so blanks around the word make it
  // fail, while "RNNoise" in any letter case is accepted.
  if (!value || value->size() != 7 || !env_form::valid_utf8(*value)) {
    return false;
  }
  std::string lower = *value;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower == "rnnoise";
}

float read_mumble_strength() {
  return clamped_float("BRELK_MUMBLE_STRENGTH", 1.0F, 0.0F, 1.0F);
}

float read_mumble_presence() {
  return clamped_float("BRELK_MUMBLE_PRESENCE", 1.0F, 1.0F, 1.25F);
}

float read_mumble_quiet_mix() {
  return clamped_float("BRELK_MUMBLE_QUIET_MIX", 0.15F, 0.0F, 0.5F);
}

std::uint32_t read_mumble_early() {
  auto value = env_form::unsigned_number(env::get("BRELK_MUMBLE_EARLY"));
  return std::clamp<std::uint32_t>(value.value_or(8), 8, 10);
}

float read_dfn_hf_floor() {
  auto value = env_form::number(env::get("BRELK_DFN_HF_FLOOR_DB"));
  double db = std::clamp(value.value_or(3.0), 0.0, 100.0);
  // Attenuation in dB to a linear factor: 3 gives about 0.71. The upper limit, which "inf" is
  // clamped to as well, means exactly 0 instead of the 0.00001 the formula would give.
  return db == 100.0 ? 0.0F : static_cast<float>(std::pow(10.0, -db / 20.0));
}

// Function-local statics: initialised once, thread-safely, and never changed afterwards.
const DfnThresholds& dfn_thresholds() {
  static const DfnThresholds value = read_dfn_thresholds();
  return value;
}

const MicStartValues& mic_start_values() {
  // The reference stays valid until the statics are destroyed at exit. Code that has to see a
  // changed variable calls the read_ function instead.
  static const MicStartValues value = read_mic_start_values();
  return value;
}

bool dfn_normalize() {
  static const bool value = read_dfn_normalize();
  return value;
}

bool echo_bypass_enabled() {
  static const bool value = read_echo_bypass();
  return value;
}

bool dfn_vad() {
  static const bool value = read_dfn_vad();
  return value;
}

bool denoise_rnnoise() {
  static const bool value = read_denoise_rnnoise();
  return value;
}

float mumble_strength() {
  static const float value = read_mumble_strength();
  return value;
}

float mumble_presence() {
  static const float value = read_mumble_presence();
  return value;
}

float mumble_quiet_mix() {
  static const float value = read_mumble_quiet_mix();
  return value;
}

std::uint32_t mumble_early() {
  static const std::uint32_t value = read_mumble_early();
  return value;
}

}  // namespace brelk::voice_processing
