#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <vector>

namespace brelk::audio {

// Sums several 48 kHz 16-bit stereo inputs (one per captured playback stream of an application) into
// 10 ms blocks. A block goes out when every input has 10 ms queued; an input that stays behind by more
// than kLagSamples (it stopped playing) no longer holds the others back and adds what it has.
class AppMixer {
 public:
  static constexpr std::size_t kBlockSamples = 960;
  static constexpr std::size_t kLagSamples = 3 * kBlockSamples;

  explicit AppMixer(std::function<void(std::span<const std::int16_t>)> on_block);

  void add(std::uint32_t input);
  void remove(std::uint32_t input);  // its queued samples are dropped
  void push(std::uint32_t input, std::span<const std::int16_t> samples);
  std::size_t inputs() const { return inputs_.size(); }

 private:
  void drain();

  std::function<void(std::span<const std::int16_t>)> on_block_;
  std::map<std::uint32_t, std::deque<std::int16_t>> inputs_;
  std::vector<std::int32_t> sum_;
  std::vector<std::int16_t> block_;
};

}  // namespace brelk::audio
