/*
 * Gathers evidence for and against echo on each frame, turns it into a bypass decision and
 * crossfades the output accordingly. The noise floor comes first, since the counters compare the
 * microphone with it; the level histories then feed a correlation check that can end a bypass.
 * State lives in the caller's EchoBypass, so one object has to see the frames of one stream in
 * order.
 */
#include "core/voice_processing/echo_bypass.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace brelk::voice_processing {
namespace {

template <std::size_t N>
void push(std::array<float, N>& history, float value) {
  std::copy(history.begin() + 1, history.end(), history.begin());
  // Raising very low levels to -70 dB keeps digital silence from dominating the correlation.
  history.back() = std::max(value, -70.0F);
}

// Correlation of the microphone history with the far history at the best of 30 lags; ties keep the
// smaller lag.
std::pair<double, std::uint64_t> best_correlation(const EchoBypass& s) {
  double m = 0;
  for (float v : s.mic_history) {
    m += v;
  }
  m /= 60.0;
  double best = -std::numeric_limits<double>::infinity();
  std::uint64_t best_lag = 0;
  for (std::size_t lag = 0; lag < 30; ++lag) {
    // Lag 0 starts at 30 and covers the newest 60 entries; lag 29 starts at 1. A larger lag means
    // the microphone follows the far end later.
    std::size_t start = s.far_history.size() - 60 - lag;
    double f = 0;
    for (std::size_t k = 0; k < 60; ++k) {
      f += s.far_history[start + k];
    }
    f /= 60.0;
    double cross = 0, mm = 0, ff = 0;
    for (std::size_t k = 0; k < 60; ++k) {
      double a = s.mic_history[k] - m;
      double b = s.far_history[start + k] - f;
      cross += a * b;
      mm += a * a;
      ff += b * b;
    }
    // The small terms avoid a division by zero: a flat history gives a correlation of 0.
    double c = cross / std::sqrt((1e-6 + mm) * (1e-6 + ff));
    if (c > best) {
      best = c;
      best_lag = lag;
    }
  }
  return {best, best_lag};
}

bool echo_found(EchoBypass& s) {
  if (s.frames < 90 || s.frames % 5 != 0) {
    return false;
  }
  auto far_active =
      std::count_if(s.far_history.end() - 60, s.far_history.end(), [](float v) { return v > -40.0F; });
  bool mic_all_quiet =
      std::all_of(s.mic_history.begin(), s.mic_history.end(), [](float v) { return v < -50.0F; });
  if (far_active < 30 || mic_all_quiet) {
    return false;
  }
  auto [correlation, lag] = best_correlation(s);
  if (correlation < 0.85) {
    s.hits = 0;
    return false;
  }
  auto distance = lag > s.last_lag ? lag - s.last_lag : s.last_lag - lag;
  // Checks in a row must agree on the lag within one frame: lags 5, 6, 5 count 1, 2, 3 and report
  // echo, while 5 then 8 starts again at 1.
  s.hits = s.hits != 0 && distance < 2 ? s.hits + 1 : 1;
  s.last_lag = lag;
  return s.hits >= 3;
}

}  // namespace

bool decide_echo_bypass(EchoBypass& s, const EchoBypassInput& in, const audio_engine::Frame& raw,
                        audio_engine::Frame& frame) {
  if (in.far_activity == 0 && in.speech_prob < 0.1F && in.mic_db > -95.0F) {
    if (s.floor_updates < std::numeric_limits<std::uint32_t>::max()) {
      ++s.floor_updates;
    }
    // A plain average over the first 49 updates, whose first one replaces the initial -60, then a
    // slow follower.
    float rate = s.floor_updates > 49 ? 0.02F : 1.0F / static_cast<float>(s.floor_updates);
    // Caps what one loud frame can do: at a settled floor of -60, a frame at -20 counts as -54 and
    // lifts the floor by 0.12 dB.
    float limit = s.floor_updates >= 20 ? s.noise_floor + 6.0F : -30.0F;
    s.noise_floor += rate * (std::min(in.mic_db, limit) - s.noise_floor);
  }
  if (std::popcount(in.far_activity) > 25) {
    if (in.speech_prob < 0.3F && s.floor_updates > 29) {
      (in.mic_db <= s.noise_floor + 3.0F ? s.quiet : s.heard) += 1.0F;
      // Halving both keeps their ratio and lets newer frames weigh more.
      if (s.quiet + s.heard > 300.0F) {
        s.quiet /= 2;
        s.heard /= 2;
      }
    }
    if (in.mic_db > -55.0F && in.mic_db > s.noise_floor + 12.0F) {
      s.loud += 1.0F;
      if (in.mic_db - in.processed_db >= 12.0F) {
        s.cancelled += 1.0F;
      }
      if (s.loud > 100.0F) {
        s.loud /= 2;
        s.cancelled /= 2;
      }
    }
  }
  push(s.mic_history, in.mic_db);
  push(s.far_history, in.far_level_db);
  if (s.frames < std::numeric_limits<std::uint32_t>::max()) {
    ++s.frames;
  }
  bool echo = echo_found(s);

  bool was_bypassed = s.bypass;
  float aim = 1.0F;
  if (s.bypass) {
    // Besides a correlation, 30 loud frames of which 18 lost at least 12 dB in the canceller prove
    // echo.
    if (echo || (s.loud >= 30.0F && s.cancelled >= 0.6F * s.loud)) {
      s.bypass = false;
      s.quiet = 0;
      s.heard = 0;
      s.hits = 0;
      aim = 1.0F;
    } else {
      aim = 0.0F;
    }
  } else if (s.quiet >= 60.0F && s.heard <= 0.15F * s.quiet) {
    s.bypass = true;
    s.loud = 0;
    s.cancelled = 0;
    aim = 0.0F;
  }

  float next = s.mix + std::clamp(aim - s.mix, -0.2F, 0.2F);
  if (s.mix < 1.0F || next < 1.0F) {
    for (std::size_t i = 0; i < frame.size(); ++i) {
      // Ramps the weight over the frame to avoid a step; the last sample reaches next exactly.
      float w = s.mix + (next - s.mix) * static_cast<float>(i + 1) / 480.0F;
      frame[i] = audio_engine::round_to_i16((1.0F - w) * static_cast<float>(s.prev_raw[i]) +
                                            w * static_cast<float>(frame[i]));
    }
  }
  s.mix = next;
  // Stored even while the output is fully processed, so that a fade can begin with the true
  // previous raw frame.
  s.prev_raw = raw;
  return !was_bypassed && s.bypass;
}

}  // namespace brelk::voice_processing
