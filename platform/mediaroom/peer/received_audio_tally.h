#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/mediaroom/peer/peer_connection.h"

// What one received audio stream went through on our receive path, counted where it happens: packets
// into the jitter buffer, out of it under a timestamp, decoded audio handed over under that timestamp
// (after the wait for its play-out time when the sink keeps time), and lost audio the decoder was told to
// cover. Engine threads report to it at once; its figures may be read from any thread.
namespace brelk::mediaroom {

class ReceivedAudioTally {
 public:
  using Clock = std::chrono::steady_clock;

  void packet_arrived(std::uint16_t sequence, Clock::time_point at);
  // The packet left the jitter buffer as a buffer stamped `pts`, the stamp its decoded audio keeps.
  void packet_released(std::uint16_t sequence, std::uint64_t pts);
  // `samples` of decoded audio stamped `pts` went to the track's owner at `at`.
  void audio_delivered(std::uint64_t pts, std::uint64_t samples, Clock::time_point at);
  void loss_covered(std::uint64_t samples);

  AudioFigures figures() const;

 private:
  struct Arrival {
    std::uint16_t sequence = 0;
    Clock::time_point at{};
  };
  struct Released {
    std::uint64_t pts = 0;
    Clock::time_point arrived{};
  };
  // Far more packets than ever wait at once: a slot is reused only long after its packet left or was
  // given up.
  static constexpr std::size_t kArrivalSlots = 1024;
  // Released packets whose audio is still on its way through the decoder and the sink.
  static constexpr std::size_t kReleasedKept = 64;

  mutable std::mutex mutex_;
  std::array<std::optional<Arrival>, kArrivalSlots> arrivals_{};
  std::deque<Released> released_;
  AudioFigures figures_;
};

}  // namespace brelk::mediaroom
