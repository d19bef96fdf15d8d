/*
 * Mixes the sound of several sources into one stream for the speaker. Callers push samples into
 * the queue of their own source; take() pulls the same count from each queue, adds them up and
 * clamps the sum to 16 bits. The mix holds its sources weakly, so a source leaves once its owner
 * lets go. take() locks the mix and then each source, while push() locks its source alone.
 */
#include "platform/mediaroom/adm/playout_mix.h"

#include <algorithm>

namespace brelk::mediaroom {

class PlayoutMix::Source final : public PlayoutSource {
 public:
  explicit Source(std::size_t held_samples) : held_samples_(held_samples) {}

  void push(std::span<const std::int16_t> samples) override {
    std::lock_guard lock(mutex_);
    queued_.insert(queued_.end(), samples.begin(), samples.end());
    // Drops from the front: with 48,000 held, a queue grown to 48,280 loses its oldest 280
    // samples.
    if (queued_.size() > held_samples_) {
      queued_.erase(queued_.begin(),
                    queued_.begin() + static_cast<std::ptrdiff_t>(queued_.size() - held_samples_));
    }
  }

  void add_into(std::vector<std::int32_t>& sum) {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(sum.size(), queued_.size());
    for (std::size_t i = 0; i < n; ++i) {
      sum[i] += queued_[i];
    }
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(n));
    // An empty queue is a pause of the sender, not sound stretched.
    if (n > 0) {
      // With 320 samples queued and 480 asked for, 160 are counted.
      inserted_ += sum.size() - n;
    }
  }

  std::uint64_t inserted_samples() const override {
    std::lock_guard lock(mutex_);
    return inserted_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::int16_t> queued_;
  std::size_t held_samples_;
  std::uint64_t inserted_ = 0;
};

std::shared_ptr<PlayoutSource> PlayoutMix::add_source() {
  auto source = std::make_shared<Source>(held_samples_);
  std::lock_guard lock(mutex_);
  sources_.push_back(source);
  return source;
}

std::vector<std::int16_t> PlayoutMix::take(std::size_t count) {
  // Summed in 32 bits so that loud sources cannot wrap: 30,000 + 10,000 stays 40,000 until it is
  // clamped to 32,767.
  std::vector<std::int32_t> sum(count, 0);
  {
    std::lock_guard lock(mutex_);
    // One pass both mixes the live sources and removes those whose owners are gone.
    std::erase_if(sources_, [&](const std::weak_ptr<Source>& weak) {
      auto source = weak.lock();
      if (!source) {
        return true;
      }
      source->add_into(sum);
      return false;
    });
  }
  std::vector<std::int16_t> out(count);
  std::transform(sum.begin(), sum.end(), out.begin(),
                 [](std::int32_t v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); });
  return out;
}

void PlayoutMix::clear() {
  std::lock_guard lock(mutex_);
  // Owners may still push into their sources afterwards, but take() no longer reads them.
  sources_.clear();
}

}  // namespace brelk::mediaroom
