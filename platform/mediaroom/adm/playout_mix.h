#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/mediaroom/adm/adm_proxy.h"

namespace brelk::mediaroom {

// The sources of the device module's playout, summed into what the speaker plays. Each source keeps at
// most `held_samples` samples: a source that runs ahead of the device loses its oldest sound.
class PlayoutMix {
 public:
  explicit PlayoutMix(std::size_t held_samples) : held_samples_(held_samples) {}

  std::shared_ptr<PlayoutSource> add_source();
  // The next `count` samples of the mix; a source with less than that adds silence for the rest, which
  // its `inserted_samples` count.
  std::vector<std::int16_t> take(std::size_t count);
  void clear();

 private:
  class Source;

  std::mutex mutex_;
  std::vector<std::weak_ptr<Source>> sources_;
  std::size_t held_samples_;
};

}  // namespace brelk::mediaroom
