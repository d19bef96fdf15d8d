#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace brelk::mediaroom {

// Timestamps of pushed audio from the count of samples pushed, so RTP timestamps step by exactly the
// samples of each frame however unevenly the frames are pushed. Anchored to the pipeline's running time
// at the first frame, and again when the pushes fall behind it by more than `max_lag` (a pause, a muted
// stretch): a receiver then sees a gap, never timestamps running backwards.
class SampleTimestamps {
 public:
  SampleTimestamps(int sample_rate, std::chrono::nanoseconds max_lag)
      : sample_rate_(sample_rate), max_lag_(max_lag) {}

  // The timestamp of a frame of `samples` samples pushed at running time `now`.
  std::chrono::nanoseconds next(std::chrono::nanoseconds now, std::size_t samples);

 private:
  int sample_rate_;
  std::chrono::nanoseconds max_lag_;
  std::optional<std::chrono::nanoseconds> anchor_;
  std::uint64_t counted_ = 0;
};

}  // namespace brelk::mediaroom
