/*
 * Judges frame by frame whether sound is speech, from its level and a probability supplied by the
 * caller. decide() measures the level, follows the speech peak, lets follow_floor and then
 * follow_background update the noise floor, and derives the verdict from the distance between peak
 * and floor. follow_floor has to go first because it appends the level that follow_background
 * reads. Histories persist between calls, so frames must arrive in order.
 */
#include "core/audio/speech_activity.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brelk::audio_engine {
namespace {

constexpr std::size_t kLevelHistory = 2000;  // 20 s of sound
constexpr std::size_t kQuietHistory = 100;
// Half a second of all-zero frames.
constexpr std::uint32_t kSilenceReset = 50;
// The speaking level assumed until the user has been heard speaking, and how far below the speaking
// level the floor may rise: a steady sound as loud as a voice (a held vowel, a tone) is not a background
// to gate speech against, or the automatic threshold would end where speech cannot pass.
constexpr float kAssumedSpeechDb = -26.0F;
constexpr float kSpeechHeadroomDb = 20.0F;

// RMS level in dB relative to full scale. The lower bound keeps log10 away from zero, so digital
// silence reads -100 dB.
float frame_level(const Frame& frame) {
  double sum = 0;
  for (std::int16_t s : frame) {
    sum += static_cast<double>(s) * s;
  }
  float rms = static_cast<float>(std::sqrt(sum / kFrameSamples));
  return 20.0F * std::log10(std::max(rms / 32768.0F, 0.00001F));
}

}  // namespace

SpeechVerdict speech_not_judged() {
  return SpeechVerdict{};
}

void SpeechActivity::follow_floor(float level, float p) {
  level_history_.push_back(level);
  if (level_history_.size() > kLevelHistory) {
    level_history_.pop_front();
  }
  if (level_history_.size() < 50) {
    // Until 50 levels are stored, unlikely speech pulls the floor a fifth of the way: from -60
    // toward -50 it moves to -58.
    if (p < 0.15F) {
      noise_floor_db_ += (level - noise_floor_db_) * 0.2F;
    }
    return;
  }
  // Works on a copy because nth_element reorders, while the history must stay in time order. The
  // value picked has about a tenth of the levels below it.
  std::vector<float> sorted(level_history_.begin(), level_history_.end());
  auto tenth = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 10);
  std::nth_element(sorted.begin(), tenth, sorted.end());
  float v = *tenth;
  // The floor may fall at any time but rises only on unlikely speech less than 6 dB above it, so
  // talking does not lift it.
  if (v < noise_floor_db_ || (p < 0.15F && noise_floor_db_ + 6.0F > level)) {
    noise_floor_db_ += (v - noise_floor_db_) * 0.08F;
  }
}

void SpeechActivity::follow_background(float, float p) {
  quiet_history_.push_back(p < 0.5F);
  if (quiet_history_.size() > kQuietHistory) {
    quiet_history_.pop_front();
  }
  auto quiet = std::count(quiet_history_.begin(), quiet_history_.end(), true);
  if (level_history_.size() > 100 && quiet >= 90) {
    std::vector<float> newest(level_history_.end() - 100, level_history_.end());
    std::sort(newest.begin(), newest.end());
    // A spread under 10 dB between the low and high ends of the last second marks a steady
    // background.
    if (newest[90] - newest[10] < 10.0F) {
      noise_known_ = true;
      // The background has grown louder. Older levels are dropped, as they would hold the
      // percentile in follow_floor down.
      if (newest[10] > noise_floor_db_ + 6.0F) {
        level_history_.erase(level_history_.begin(), level_history_.end() - 100);
        noise_floor_db_ += (newest[10] - noise_floor_db_) * 0.2F;
      }
    }
  }
}

SpeechVerdict SpeechActivity::decide(const Frame& analysis, SpeechProbability probability,
                                     std::uint32_t long_hang_frames) {
  float level = frame_level(analysis);
  float p = probability.p;
  if (p >= 0.7F) {
    // The first likely speech replaces the unmeasured starting value; after that the peak only
    // rises here.
    speech_peak_db_ = has_speech_peak_ ? std::max(speech_peak_db_, level) : level;
    has_speech_peak_ = true;
  }

  bool all_zero = std::all_of(analysis.begin(), analysis.end(), [](std::int16_t s) { return s == 0; });
  bool judge_history = true;
  if (all_zero) {
    // Saturates, since wrapping round would reach kSilenceReset again and clear the histories a
    // second time.
    silent_frames_ = silent_frames_ == UINT32_MAX ? silent_frames_ : silent_frames_ + 1;
    if (silent_frames_ == kSilenceReset) {
      level_history_.clear();
      quiet_history_.clear();
      noise_known_ = false;
      // The 50th zero frame clears the histories, and later ones are not judged. Earlier ones are
      // judged only when long_hang_frames is nonzero. Peak and floor survive the reset.
      judge_history = false;
    } else if (!(silent_frames_ < kSilenceReset && long_hang_frames != 0)) {
      judge_history = false;
    }
  } else {
    silent_frames_ = 0;
  }
  if (judge_history) {
    follow_floor(level, p);
    follow_background(level, p);
    // Before any speech the floor is capped at -26 - 20 = -46 dB.
    noise_floor_db_ = std::min(noise_floor_db_,
                               (has_speech_peak_ ? speech_peak_db_ : kAssumedSpeechDb) - kSpeechHeadroomDb);
  }
  // Without speech so far, two seconds of levels and a mostly quiet last second are enough, even
  // if the background is not steady.
  if (!has_speech_peak_ && level_history_.size() >= 200 && quiet_history_.size() == kQuietHistory &&
      std::count(quiet_history_.begin(), quiet_history_.end(), true) >= 90) {
    noise_known_ = true;
  }

  // Until the noise is known a wide distance is assumed, which gives high_snr and a mix_target of
  // 0.
  float snr = 60.0F;
  if (noise_known_) {
    snr = has_speech_peak_ ? speech_peak_db_ - noise_floor_db_ : kAssumedSpeechDb - noise_floor_db_;
  }

  SpeechVerdict v;
  v.level_db = level;
  v.p = p;
  v.noise_floor_db = noise_floor_db_;
  v.noise_known = noise_known_;
  if (probability.model_result) {
    model_speech_frames_ =
        p >= 0.5F ? (model_speech_frames_ == UINT32_MAX ? model_speech_frames_ : model_speech_frames_ + 1)
                  : 0;
    if (level > -85.0F) {
      // Far above the noise a single frame needs 0.85, otherwise 0.35. Ten frames in a row at 0.5
      // also count, so a steady 0.6 at 40 dB becomes voice on the tenth.
      v.voice = model_speech_frames_ >= 10 || (snr >= 30.0F ? p >= 0.85F : p >= 0.35F);
      v.likely_speech = p >= 0.3F;
    } else {
      v.voice = false;
      v.likely_speech = false;
    }
    v.weak_speech = p >= 0.05F && noise_known_ && level >= noise_floor_db_ + 6.0F;
  } else {
    model_speech_frames_ = 0;
    v.likely_speech = false;
    v.weak_speech = false;
    // Without a model result, the less certain the probability, the further the level must stand
    // above the floor.
    v.voice = level > -85.0F && (p > 0.85F || (level - noise_floor_db_ >= 1.0F && p >= 0.65F) ||
                                 (p >= 0.25F && level - noise_floor_db_ >= 6.0F));
  }
  v.high_snr = snr >= 30.0F;
  // Falls linearly with distance: 1 at 15 dB or less, 0.5 at 22.5 dB and 0 from 30 dB up.
  v.mix_target = std::clamp((30.0F - snr) / 15.0F, 0.0F, 1.0F);
  v.audible = level > -85.0F && p >= 0.01F;
  v.quiet = level < noise_floor_db_ + 6.0F && p < 0.01F;
  return v;
}

}  // namespace brelk::audio_engine
