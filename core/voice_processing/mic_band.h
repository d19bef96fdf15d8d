#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "core/audio/frame.h"
#include "core/fft/fft.h"

// How much of the audio band a voice carries, from one 512-point spectrum per 10 ms frame.
namespace brelk::voice_processing {

// The front end both meters share: each frame's 480 samples after the previous frame's last 32, under a
// periodic Hann window.
class BandFrontEnd {
 public:
  BandFrontEnd();
  // Fills the FFT input and returns the frame's energy (samples scaled to -1..1).
  double load(const audio_engine::Frame& frame);
  // Transforms and returns the sum of |X_k|^2 over bins lo..hi each time `sum` is called.
  void transform() { fft_.forward(); }
  double sum(std::size_t lo, std::size_t hi);

 private:
  fft::ComplexFft fft_{512};
  std::array<float, 512> window_{};
  std::array<float, 32> tail_{};
};

// Decides once per stream whether a microphone delivers the full band or nothing above about 8 kHz.
class MicBandAnalyzer {
 public:
  static constexpr std::uint8_t kNarrow = 0;
  static constexpr std::uint8_t kFull = 1;
  static constexpr std::uint8_t kUndecided = 2;

  // 0 or 1 on the one call that reaches the verdict, 2 on every other.
  std::uint8_t measure(const audio_engine::Frame& frame, bool voice);
  std::uint8_t verdict() const { return verdict_; }
  std::uint32_t measured_frames() const { return measured_frames_; }

 private:
  BandFrontEnd front_;
  double low_energy_ = 0;
  double mid_energy_ = 0;
  double high_energy_ = 0;
  std::uint32_t measured_frames_ = 0;
  std::uint8_t verdict_ = kUndecided;
};

struct BandDrop {
  bool dropped = false;
  double drop_db = 0;
};

// Watches a received voice and reports a second whose upper band collapsed against the median of the
// earlier seconds.
class ReceivedBandAnalyzer {
 public:
  BandDrop measure(const audio_engine::Frame& frame);
  std::uint32_t blocks() const { return blocks_; }
  std::uint32_t drops() const { return drops_; }

 private:
  BandFrontEnd front_;
  double low_energy_ = 0;
  double upper_energy_ = 0;
  std::uint32_t block_frames_ = 0;
  std::deque<double> history_;
  std::uint32_t blocks_ = 0;
  std::uint32_t drops_ = 0;
};

inline std::uint8_t measure_mic_band(MicBandAnalyzer& analyzer, const audio_engine::Frame& frame,
                                     bool voice) {
  return analyzer.measure(frame, voice);
}

inline BandDrop measure_received_band(ReceivedBandAnalyzer& analyzer, const audio_engine::Frame& frame) {
  return analyzer.measure(frame);
}

}  // namespace brelk::voice_processing
