/*
 * Judges how much high-frequency sound a voice carries by comparing energy sums between bands of a
 * spectrum. A frame is loaded, then transformed, then summed, and both analyzers add up many loud
 * frames before taking a ratio in dB. One settles on a single verdict, the other keeps comparing
 * blocks with a history of ratios.
 */
#include "core/voice_processing/mic_band.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brelk::voice_processing {
namespace {

// The floor keeps silence finite: two zero energies give 0 dB.
double ratio_db(double a, double b) {
  return 10.0 * std::log10(std::max(a, 1e-30) / std::max(b, 1e-30));
}

}  // namespace

BandFrontEnd::BandFrontEnd() {
  for (std::size_t n = 0; n < window_.size(); ++n) {
    window_[n] =
        static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / 512.0));
  }
}

double BandFrontEnd::load(const audio_engine::Frame& frame) {
  auto buffer = fft_.buffer();
  for (std::size_t n = 0; n < 32; ++n) {
    buffer[n] = {tail_[n] * window_[n], 0.0F};
  }
  double energy = 0;
  for (std::size_t i = 0; i < audio_engine::kFrameSamples; ++i) {
    float s = static_cast<float>(frame[i]) / 32768.0F;
    buffer[i + 32] = {s * window_[i + 32], 0.0F};
    energy += static_cast<double>(s) * s;
  }
  for (std::size_t n = 0; n < 32; ++n) {
    tail_[n] = static_cast<float>(frame[448 + n]) / 32768.0F;
  }
  return energy;
}

double BandFrontEnd::sum(std::size_t lo, std::size_t hi) {
  auto buffer = fft_.buffer();
  double total = 0;
  for (std::size_t k = lo; k <= hi; ++k) {
    total += std::norm(buffer[k]);  // single precision, added in double
  }
  return total;
}

std::uint8_t MicBandAnalyzer::measure(const audio_engine::Frame& frame, bool voice) {
  if (verdict_ != kUndecided) {
    return kUndecided;
  }
  // Loading precedes the gate so that skipped frames still leave their last 32 samples for the
  // next one.
  double energy = front_.load(frame);
  if (!voice || std::sqrt(energy / 480.0) < 0.003162) {
    return kUndecided;
  }
  front_.transform();
  // At 93.75 Hz per bin (48000 / 512) the sums cover about 375-3375, 4500-7500 and 9560-13970 Hz.
  low_energy_ += front_.sum(4, 36);
  mid_energy_ += front_.sum(48, 80);
  high_energy_ += front_.sum(102, 149);
  if (++measured_frames_ < 300) {
    return kUndecided;
  }
  double r1 = ratio_db(mid_energy_, low_energy_);
  double r2 = ratio_db(high_energy_, mid_energy_);
  // Either gap is enough for narrow; a top ratio between -30 and -24 dB stays open until frame
  // 1000, then counts as full.
  if (r1 <= -45.0 || r2 <= -30.0) {
    verdict_ = kNarrow;
  } else if (measured_frames_ >= 1000 || r2 >= -24.0) {
    verdict_ = kFull;
  }
  return verdict_;
}

BandDrop ReceivedBandAnalyzer::measure(const audio_engine::Frame& frame) {
  double energy = front_.load(frame);
  if (std::sqrt(energy / 480.0) < 0.0056) {
    return {};
  }
  front_.transform();
  low_energy_ += front_.sum(4, 36);
  upper_energy_ += front_.sum(37, 85);
  if (++block_frames_ < 100) {
    return {};
  }
  double ratio = ratio_db(upper_energy_, low_energy_);
  low_energy_ = 0;
  upper_energy_ = 0;
  block_frames_ = 0;
  ++blocks_;
  double drop = 0;
  if (history_.size() >= 4) {
    std::vector<double> sorted(history_.begin(), history_.end());
    std::sort(sorted.begin(), sorted.end());
    // With an even count this takes the upper of the two middle values: index 2 of 4.
    drop = sorted[sorted.size() / 2] - ratio;
    if (drop >= 14.0) {
      ++drops_;
      // Returning before the push keeps a collapsed block from pulling the median down.
      return {true, drop};
    }
  }
  history_.push_back(ratio);
  if (history_.size() > 30) {
    history_.pop_front();
  }
  return {false, drop};
}

}  // namespace brelk::voice_processing
