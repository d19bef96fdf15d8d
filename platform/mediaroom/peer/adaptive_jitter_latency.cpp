/*
 * Turns each arrival into a transit time, and sets the depth from the spread of the transit times
 * still remembered. The sender's clock and ours share no origin, so only differences between
 * transits mean anything. Arrival times must not run backwards, because expiry looks only at the
 * oldest entry.
 */
#include "platform/mediaroom/peer/adaptive_jitter_latency.h"

#include <algorithm>

namespace brelk::mediaroom {

AdaptiveJitterLatency::AdaptiveJitterLatency(std::uint32_t clock_rate, Limits limits)
    : clock_rate_(std::max<std::uint32_t>(clock_rate, 1)), limits_(limits), latency_(limits.floor) {}

// RTP timestamps wrap: each is read as the nearest step from the one before.
std::int64_t AdaptiveJitterLatency::extend(std::uint32_t rtp_timestamp) {
  if (started_)
    extended_ += static_cast<std::int32_t>(rtp_timestamp - last_timestamp_);
  started_ = true;
  last_timestamp_ = rtp_timestamp;
  return extended_;
}

AdaptiveJitterLatency::Arrival AdaptiveJitterLatency::arrived(std::uint32_t rtp_timestamp, TimePoint at) {
  const std::int64_t sent_us = extend(rtp_timestamp) * 1'000'000 / clock_rate_;
  const std::int64_t at_us =
      std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  remembered_.push_back({at, at_us - sent_us});
  // The packet just added has no age, so the loop stops there at the latest and front() stays
  // valid.
  while (remembered_.front().at + limits_.memory < at)
    remembered_.pop_front();
  const auto [fastest, slowest] = std::ranges::minmax(remembered_, {}, &Transit::us);
  const auto lateness = std::chrono::microseconds(remembered_.back().us - fastest.us);
  const auto spread = std::chrono::microseconds(slowest.us - fastest.us);

  Arrival arrival;
  // Judged before this packet raises the depth: delays of 1 ms and then 30 ms at depth 5 give a
  // lateness of 29, so it is late, and the depth becomes 34.
  if (lateness > latency_) {
    arrival.late = true;
    ++late_;
  }
  const auto wanted = std::clamp(std::chrono::ceil<Millis>(spread) + limits_.headroom, limits_.floor,
                                 std::max(limits_.floor, limits_.ceiling));
  if (wanted > latency_) {
    latency_ = wanted;
    arrival.changed = true;
    last_change_ = at;
  } else if (wanted < latency_ && at - last_change_ >= limits_.shrink_every) {
    latency_ -= std::min(limits_.shrink_step, latency_ - wanted);
    arrival.changed = true;
    last_change_ = at;
  }
  return arrival;
}

}  // namespace brelk::mediaroom
