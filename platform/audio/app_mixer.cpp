/*
 * Queues samples per input and mixes them into fixed blocks. push() and remove() both end in
 * drain(), which calls the block callback synchronously, on the caller's thread, as often as the
 * queues allow.
 */
#include "platform/audio/app_mixer.h"

#include <algorithm>
#include <limits>

namespace brelk::audio {

AppMixer::AppMixer(std::function<void(std::span<const std::int16_t>)> on_block)
    : on_block_(std::move(on_block)), sum_(kBlockSamples), block_(kBlockSamples) {}

void AppMixer::add(std::uint32_t input) {
  // Adding a known input again keeps its queue.
  inputs_.try_emplace(input);
}

void AppMixer::remove(std::uint32_t input) {
  inputs_.erase(input);
  drain();  // the others may have been waiting for it
}

void AppMixer::push(std::uint32_t input, std::span<const std::int16_t> samples) {
  auto it = inputs_.find(input);
  if (it == inputs_.end()) {
    return;
  }
  it->second.insert(it->second.end(), samples.begin(), samples.end());
  drain();
}

void AppMixer::drain() {
  for (;;) {
    if (inputs_.empty()) {
      return;
    }
    std::size_t least = std::numeric_limits<std::size_t>::max();
    std::size_t most = 0;
    for (const auto& [id, queue] : inputs_) {
      least = std::min(least, queue.size());
      most = std::max(most, queue.size());
    }
    // With one queue empty, another may grow to 3839 samples; at 3840 a block goes out without
    // waiting.
    if (least < kBlockSamples && most < kBlockSamples + kLagSamples) {
      return;
    }
    std::fill(sum_.begin(), sum_.end(), 0);
    for (auto& [id, queue] : inputs_) {
      // A short queue gives what it has, and the rest of its share counts as silence.
      std::size_t n = std::min(queue.size(), kBlockSamples);
      for (std::size_t i = 0; i < n; ++i) {
        sum_[i] += queue[i];
      }
      queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
    }
    for (std::size_t i = 0; i < kBlockSamples; ++i) {
      // Clamping waits until all inputs are summed, so 30000 + 10000 - 20000 still gives 20000.
      block_[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(sum_[i], -32768, 32767));
    }
    if (on_block_) {
      // The next pass overwrites block_, so the callback must copy what it wants to keep.
      on_block_(block_);
    }
  }
}

}  // namespace brelk::audio
