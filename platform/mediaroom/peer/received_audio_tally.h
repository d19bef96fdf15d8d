#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "platform/mediaroom/peer/peer_connection.h"

// What one received audio stream went through on our receive path, counted where it happens: packets
// into and out of the jitter buffer, decoded audio handed over, and lost audio the decoder was told to
// cover, told apart by whether the audio before the loss was silence. Engine threads report to it as it
// happens; its figures may be read from any thread.
namespace brelk::mediaroom {

class ReceivedAudioTally {
 public:
  using Clock = std::chrono::steady_clock;

  void packet_arrived(std::uint16_t sequence, Clock::time_point at);
  void packet_released(std::uint16_t sequence, Clock::time_point at);
  void audio_delivered(std::span<const std::int16_t> samples);
  void loss_covered(std::uint64_t samples);

  AudioFigures figures() const;

 private:
  struct Arrival {
    std::uint16_t sequence = 0;
    Clock::time_point at{};
  };
  // Far more packets than ever wait at once: a slot is reused only long after its packet left or was
  // given up.
  static constexpr std::size_t kArrivalSlots = 1024;

  mutable std::mutex mutex_;
  std::array<std::optional<Arrival>, kArrivalSlots> arrivals_{};
  AudioFigures figures_;
  // Whether the audio last handed over was silence; nothing handed over yet is not known to be.
  bool last_silent_ = false;
};

}  // namespace brelk::mediaroom
