/*
 * Raises quiet speech toward a target level with a gain that changes smoothly from frame to frame.
 * Early on the gain comes from the highest peak and RMS so far, and once enough loud frames are
 * collected it follows a speech level estimate. The apply step uses the state left by analyse and
 * track_speech, so measurements of a frame count for it only if they run first. A separate path
 * hands the frame to the library's gain control and leaves the gain state alone.
 */
#include "core/voice_processing/automatic_gain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/voice_processing/env_settings.h"
#include "core/voice_processing/field_trials.h"

namespace brelk::voice_processing {
namespace {

constexpr float kMaxGain = 31.622776F;  // +30 dB
constexpr float kTargetDb = -22.0F;
constexpr float kStepUp = 1.0069317F;    // +0.06 dB per frame
constexpr float kStepDown = 0.9862795F;  // -0.12 dB per frame
// About 0.98 of full scale, which leaves a little room below the 16-bit limit.
constexpr float kOutputLimit = 32112.0F;
// Half of a 480-sample frame; the second half runs at the new gain.
constexpr std::size_t kRampSamples = 240;

float level_db_double(const audio_engine::Frame& frame) {
  double sum = 0;
  for (auto s : frame) {
    sum += static_cast<double>(s) * s;
  }
  double rms = std::sqrt(sum / 480.0);
  // Below one 16-bit step the level is fixed at -100 dB, which also keeps zero away from the
  // logarithm.
  return rms < 1.0 ? -100.0F : static_cast<float>(20.0 * std::log10(rms / 32768.0));
}

}  // namespace

void AutomaticGain::analyse(const audio_engine::Frame& analysis, const audio_engine::GainContext& context) {
  float peak = 0;
  double sum = 0;
  bool any = false;
  for (auto s : analysis) {
    float v = static_cast<float>(s) / 32768.0F;
    peak = std::max(peak, std::abs(v));
    sum += static_cast<double>(v) * v;
    any = any || s != 0;
  }
  auto rms = static_cast<float>(std::sqrt(sum / 480.0));
  max_peak_ = std::max(max_peak_, peak);
  max_rms_ = std::max(max_rms_, rms);
  // Stays set until reset; a single frame is enough.
  if (context.p >= 0.85F) {
    speech_seen_ = true;
  }
  // A peak of 0.5 followed by silence is held for 10 frames and then falls by a tenth per frame,
  // to 0.45 and 0.405. An equal or higher peak restarts the hold.
  if (peak >= held_peak_) {
    held_peak_ = peak;
    hold_frames_ = 10;
  } else if (hold_frames_ == 0) {
    held_peak_ = std::max(held_peak_ * 0.9F, peak);
  } else {
    --hold_frames_;
  }
  // Counting starts at the first frame with nonzero samples and `p` of at least 0.01. After that
  // every frame counts, silent ones too, and the counter stops at its maximum instead of wrapping
  // to 0.
  if (sound_frames_ != 0) {
    sound_frames_ =
        sound_frames_ == std::numeric_limits<std::uint32_t>::max() ? sound_frames_ : sound_frames_ + 1;
  } else if (context.p >= 0.01F && any) {
    sound_frames_ = 1;
  }
  // Zero means not chosen yet. The chosen value is at least 1.0, so this block sets it once
  // between resets.
  if (initial_gain_ == 0.0F) {
    const auto& start = mic_start_values();
    bool standard_early = context.noise == records::NoiseMode::standard && context.noise_floor_db > -80.0F &&
                          context.noise_known;
    std::uint32_t early = standard_early ? mumble_early() : 10;
    if (sound_frames_ >= start.window_frames ||
        (start.adaptive && sound_frames_ >= early && max_peak_ < 0.01F)) {
      initial_gain_ = std::clamp(start.initial_peak / std::max(max_peak_, 0.00001F), 1.0F, kMaxGain);
    }
  }
}

void AutomaticGain::track_speech(const audio_engine::Frame& analysis, const audio_engine::Frame& after_echo,
                                 bool far_loud) {
  float before = level_db_double(analysis);
  float after = level_db_double(after_echo);
  if (before < -58.0F) {
    return;
  }
  // With a loud far end, a frame that drops from -30 dB to -37 dB in the canceller is left out of
  // the history.
  if (far_loud && (after < before - 6.0F || (has_speech_level_ && before < speech_level_db_ - 6.0F))) {
    return;  // the canceller cut it: likely echo, not the user's level
  }
  level_history_.push_back(before);
  if (level_history_.size() > 300) {
    level_history_.pop_front();
  }
  ++update_count_;
  // The first estimate needs 100 accepted frames; later ones come every 10, so the history is not
  // sorted on each frame.
  if (level_history_.size() >= 100 && (update_count_ >= 10 || !has_speech_level_)) {
    update_count_ = 0;
    std::vector<float> sorted(level_history_.begin(), level_history_.end());
    std::sort(sorted.begin(), sorted.end());
    // The 90th percentile, index 270 of 300, follows the louder speech and ignores pauses and the
    // topmost peaks.
    speech_level_db_ = sorted[sorted.size() * 9 / 10];
    if (!has_speech_level_) {
      // Tracking starts from the gain in use, so the switch to the speech level causes no jump.
      target_gain_ = std::max(gain_, 1.0F);
    }
    has_speech_level_ = true;
  }
}

float AutomaticGain::desired_gain() const {
  if (has_speech_level_) {
    // Caps the gain so that the held peak reaches at most half of full scale: a held peak of 0.25
    // allows a gain of 2.
    return std::min(target_gain_, std::max(0.5F / std::max(held_peak_, 0.00001F), 1.0F));
  }
  if (speech_seen_ || initial_gain_ != 0.0F) {
    // The stricter limit wins: a peak of 0.1 allows about 3.16 and an RMS of 0.02 allows 5, so the
    // gain is 3.16.
    float g =
        std::clamp(std::min(0.31622776F / std::max(max_peak_, 0.00001F), 0.1F / std::max(max_rms_, 0.00001F)),
                   1.0F, kMaxGain);
    return speech_seen_ ? g : std::min(g, std::max(initial_gain_, 1.0F));
  }
  return 1.0F;
}

void AutomaticGain::apply(audio_engine::Frame& frame) {
  if (has_speech_level_) {
    // A speech level of -42 dB lies 20 dB under the target and asks for a gain of 10. From 1.0
    // that takes about 333 frames at 0.06 dB each.
    float wanted = std::clamp(std::pow(10.0F, (kTargetDb - speech_level_db_) / 20.0F), 1.0F, kMaxGain);
    target_gain_ = wanted > target_gain_ ? std::min(wanted, target_gain_ * kStepUp)
                                         : std::max(wanted, target_gain_ * kStepDown);
  }
  float g = desired_gain();
  float step = std::abs(g - gain_) / static_cast<float>(kRampSamples);
  for (auto& s : frame) {
    // The min and max stop the ramp at `g`, so rounding in the steps cannot carry it past.
    gain_ = gain_ < g ? std::min(gain_ + step, g) : std::max(gain_ - step, g);
    float v = std::round(static_cast<float>(s) * gain_);
    s = static_cast<std::int16_t>(std::clamp(v, -kOutputLimit, kOutputLimit));
  }
  gain_ = g;
}

void AutomaticGain::apply_module(audio_engine::Frame& frame) {
  if (!module_) {
    // The trials are installed before the module is created, so they are in place when the library
    // is set up.
    install_field_trials();
    module_ = create_apm(false, true, false, false);
  }
  module_->process_stream(frame.data(), frame.size(), static_cast<int>(audio_engine::kRate), 1);
}

void AutomaticGain::reset() {
  level_history_.clear();
  max_peak_ = 0;
  max_rms_ = 0;
  initial_gain_ = 0;
  sound_frames_ = 0;
  update_count_ = 0;
  has_speech_level_ = false;
  speech_level_db_ = 0;
  target_gain_ = 1;
  gain_ = 1;
  held_peak_ = 0;
  hold_frames_ = 0;
  speech_seen_ = false;
  // The next apply_module call builds a fresh module, which also reads the environment again.
  module_.reset();
}

}  // namespace brelk::voice_processing
