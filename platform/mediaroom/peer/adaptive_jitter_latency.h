#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

// The depth a received audio stream's jitter buffer needs: no more than the lateness its packets show.
// It starts at its floor, grows at once to cover the latest packets seen in its memory (plus headroom),
// and, once those have left its memory, shrinks back one step at a time.
namespace brelk::mediaroom {

class AdaptiveJitterLatency {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Millis = std::chrono::milliseconds;

  struct Limits {
    Millis floor{5};
    Millis ceiling{200};
    // Above the latest packet remembered: the next one may come a little later still.
    Millis headroom{5};
    // How long a late packet keeps the depth up.
    std::chrono::seconds memory{5};
    Millis shrink_step{1};
    Millis shrink_every{100};
  };

  struct Arrival {
    // Came after its play-out time at the depth in force: the jitter buffer gives it up.
    bool late = false;
    // The depth changed with this packet.
    bool changed = false;
  };

  // `clock_rate`: of the stream's RTP timestamps (48000 for Opus).
  explicit AdaptiveJitterLatency(std::uint32_t clock_rate, Limits limits);

  Arrival arrived(std::uint32_t rtp_timestamp, TimePoint at);

  Millis latency() const { return latency_; }
  std::uint64_t late_packets() const { return late_; }

 private:
  struct Transit {
    TimePoint at;
    std::int64_t us;  // arrival less the packet's place on the sender's timeline
  };

  std::int64_t extend(std::uint32_t rtp_timestamp);

  std::uint32_t clock_rate_;
  Limits limits_;
  Millis latency_;
  std::uint64_t late_ = 0;
  bool started_ = false;
  std::uint32_t last_timestamp_ = 0;
  std::int64_t extended_ = 0;
  std::deque<Transit> remembered_;
  TimePoint last_change_{};
};

}  // namespace brelk::mediaroom
