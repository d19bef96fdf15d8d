/*
 * Transforms the previous and current 480-sample frames together, learns a noise level per bin
 * while speech is improbable, and derives a gain per bin from it. process() drives this: it
 * records the speech probability first, then fills the spectrum and band powers that learn_noise()
 * and compute_gains() read from shared members. The output is not resynthesised; an overlap-added
 * correction is added to the stored previous frame.
 */
#include "core/voice_processing/voice_hiss.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace brelk::voice_processing {
namespace {

constexpr float kNoiseMin = 480.0F;  // below this estimate a bin is left alone

}  // namespace

HissFilter::HissFilter() {
  // The window is applied before and after the transform, so its squares at n and n + 480 must add
  // up to 1, here as sin² + cos².
  for (std::size_t n = 0; n < window_.size(); ++n) {
    window_[n] = static_cast<float>(
        std::sqrt(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / 960.0)));
  }
  bands_[0] = {2, 3};
  bands_[1] = {2, 3};
  for (std::size_t j = 2; j < kBins; ++j) {
    // The half-width grows with the bin: j = 100 averages bins 94 to 106, j = 512 is held to 488
    // to 512. Bins 0 and 1 enter no average.
    auto h = static_cast<long>(std::round(0.06 * static_cast<double>(j)));
    h = std::clamp(h, 1L, 24L);
    long lo = static_cast<long>(j) - h;
    if (lo < 3) {
      lo = 2;
    }
    long hi = std::min(static_cast<long>(j) + h, 512L);
    bands_[j] = {static_cast<std::uint16_t>(lo), static_cast<std::uint16_t>(hi)};
  }
  gain_.fill(1.0F);
  speech_history_.fill(1.0F);
}

// One frame at 0.15 or more blocks learning until it leaves the ring, 30 frames in all.
bool HissFilter::learn_noise_allowed() const {
  return frames_ >= 30 &&
         std::all_of(speech_history_.begin(), speech_history_.end(), [](float p) { return p < 0.15F; });
}

void HissFilter::learn_noise() {
  if (noise_frames_ < std::numeric_limits<std::uint32_t>::max()) {
    ++noise_frames_;
  }
  // The first 25 frames form a plain mean; the very first divides by 1 and so replaces the zero
  // start.
  if (noise_frames_ < 26) {
    for (std::size_t k = 0; k < kBins; ++k) {
      noise_[k] += (band_power_[k] - noise_[k]) / static_cast<float>(noise_frames_);
    }
    return;
  }
  for (std::size_t k = 0; k < kBins; ++k) {
    // With noise at 1000, a power of 2900 moves it to 1152, while 3000 is an outlier, ignored
    // until the 101st such learning frame in a row.
    if (band_power_[k] < 3.0F * std::max(noise_[k], kNoiseMin)) {
      outlier_run_[k] = 0;
      noise_[k] += 0.08F * (band_power_[k] - noise_[k]);
    } else {
      if (outlier_run_[k] < std::numeric_limits<std::uint16_t>::max()) {
        ++outlier_run_[k];
      }
      if (outlier_run_[k] >= 101) {
        noise_[k] += 0.1F * (band_power_[k] - noise_[k]);
      }
    }
  }
}

void HissFilter::compute_gains() {
  bool recent_speech = false;
  for (std::size_t back = 1; back <= 14; ++back) {
    // The 14 newest values of the ring, the newest at index (frames - 1) mod 30.
    std::size_t at = static_cast<std::size_t>((frames_ + 30 - back) % 30);
    recent_speech = recent_speech || speech_history_[at] >= 0.3F;
  }
  float e = recent_speech ? 0.92F : 0.98F;
  for (std::size_t k = 2; k < kBins; ++k) {
    if (noise_[k] < kNoiseMin) {
      prior_[k] = 0;
      gain_[k] = 1.0F;
      continue;
    }
    float r = band_power_[k] / noise_[k];
    // With r = 11, prior 0 and recent speech, x is 0.8 and g 0.44; the second pass lifts g to
    // 0.68. The floor of 0.1 limits the cut to 20 dB.
    float x = std::max(r - 1.0F, 0.0F) * (1.0F - e) + prior_[k] * e;
    float g = std::max(x / (x + 1.0F), 0.1F);
    if (recent_speech) {
      g = std::max(g * g * r / (g * g * r + 1.0F), 0.1F);
    }
    prior_[k] = r * g * g;
    gain_[k] = g;
  }
  // Bins from 256 up are cut no deeper than the power-weighted mean gain of bins 171 to 255. The
  // buffer must still hold the unscaled spectrum here, so process() applies the gains afterwards.
  double weight = prefix_[256] - prefix_[171];
  if (weight > 0) {
    auto buffer = fft_.buffer();
    double weighted = 0;
    for (std::size_t k = 171; k <= 255; ++k) {
      weighted += static_cast<double>(std::norm(buffer[k])) * gain_[k];
    }
    auto floor = static_cast<float>(weighted / weight);
    for (std::size_t k = 256; k < kBins; ++k) {
      gain_[k] = std::max(gain_[k], floor);
    }
  }
  gain_[0] = gain_[2];
  gain_[1] = gain_[2];
}

void HissFilter::process(audio_engine::Frame& frame, float speech_prob) {
  speech_history_[frames_ % 30] = speech_prob;
  ++frames_;

  auto buffer = fft_.buffer();
  bool all_zero = std::all_of(frame.begin(), frame.end(), [](std::int16_t s) { return s == 0; }) &&
                  std::all_of(prev_raw_.begin(), prev_raw_.end(), [](float s) { return s == 0.0F; });
  std::array<float, audio_engine::kFrameSamples> correction = tail_;
  tail_.fill(0.0F);
  if (!all_zero) {
    for (std::size_t n = 0; n < 480; ++n) {
      buffer[n] = {prev_raw_[n] * window_[n], 0.0F};
      buffer[n + 480] = {static_cast<float>(frame[n]) * window_[n + 480], 0.0F};
    }
    for (std::size_t n = 960; n < 1024; ++n) {
      buffer[n] = 0.0F;
    }
    fft_.forward();
    prefix_[0] = 0;
    for (std::size_t k = 0; k < kBins; ++k) {
      prefix_[k + 1] = prefix_[k] + static_cast<double>(std::norm(buffer[k]));
    }
    for (std::size_t j = 0; j < kBins; ++j) {
      auto [lo, hi] = bands_[j];
      band_power_[j] = static_cast<float>((prefix_[hi + 1] - prefix_[lo]) / static_cast<double>(hi - lo + 1));
    }
    if (learn_noise_allowed()) {
      learn_noise();
    }
    if (noise_frames_ >= 5) {
      compute_gains();
      bool attenuated = false;
      for (std::size_t k = 0; k < kBins; ++k) {
        if (gain_[k] < 0.999F) {
          // Only the change is kept, so a bin left alone adds nothing, not even transform
          // rounding.
          buffer[k] *= gain_[k] - 1.0F;
          attenuated = true;
        } else {
          buffer[k] = 0.0F;
        }
      }
      if (attenuated) {
        // The upper half still holds the forward spectrum; mirroring the scaled bins makes the
        // inverse real.
        for (std::size_t l = 1; l < 512; ++l) {
          buffer[1024 - l] = std::conj(buffer[l]);
        }
        fft_.inverse();
        for (std::size_t n = 0; n < 480; ++n) {
          correction[n] += buffer[n].real() * window_[n] / 1024.0F;
          tail_[n] = buffer[n + 480].real() * window_[n + 480] / 1024.0F;
        }
      }
    }
  }
  for (std::size_t n = 0; n < frame.size(); ++n) {
    float next_raw = static_cast<float>(frame[n]);
    frame[n] = audio_engine::round_to_i16(prev_raw_[n] + correction[n]);
    prev_raw_[n] = next_raw;
  }
}

std::unique_ptr<HissFilter> new_hiss_filter() {
  return std::make_unique<HissFilter>();
}

}  // namespace brelk::voice_processing
