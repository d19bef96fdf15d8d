#include "platform/mediaroom/peer/sample_timestamps.h"

#include <cstdint>

namespace brelk::mediaroom {

std::chrono::nanoseconds SampleTimestamps::next(std::chrono::nanoseconds now, std::size_t samples) {
  const auto counted_time = [this] {
    // Whole nanoseconds of the samples so far, without the rounding error adding up (and, whole seconds
    // apart, without overflowing in a call of any length).
    const auto rate = static_cast<std::uint64_t>(sample_rate_);
    return std::chrono::seconds(static_cast<std::int64_t>(counted_ / rate)) +
           std::chrono::nanoseconds(static_cast<std::int64_t>(counted_ % rate * 1'000'000'000ull / rate));
  };
  if (!anchor_ || now - (*anchor_ + counted_time()) > max_lag_) {
    anchor_ = now;
    counted_ = 0;
  }
  const auto at = *anchor_ + counted_time();
  counted_ += samples;
  return at;
}

}  // namespace brelk::mediaroom
