#include "platform/mediaroom/peer/received_audio_tally.h"

#include <algorithm>

namespace brelk::mediaroom {

namespace {

// About -60 dBFS: below it the decoded sound is silence (the sender's microphone was closed or quiet).
constexpr std::int64_t kSilentMeanSquare = 1'000;

bool silent(std::span<const std::int16_t> samples) {
  std::int64_t sum = 0;
  for (const std::int16_t s : samples)
    sum += static_cast<std::int64_t>(s) * s;
  return sum < static_cast<std::int64_t>(samples.size()) * kSilentMeanSquare;
}

}  // namespace

void ReceivedAudioTally::packet_arrived(std::uint16_t sequence, Clock::time_point at) {
  std::lock_guard lock(mutex_);
  auto& slot = arrivals_[sequence % kArrivalSlots];
  // A copy of a packet still waiting (a duplicate, a retransmission) leaves with the first one.
  if (slot && slot->sequence == sequence)
    return;
  slot = Arrival{sequence, at};
}

void ReceivedAudioTally::packet_released(std::uint16_t sequence, Clock::time_point at) {
  std::lock_guard lock(mutex_);
  auto& slot = arrivals_[sequence % kArrivalSlots];
  if (!slot || slot->sequence != sequence)
    return;
  ++figures_.jitter_buffer_emitted;
  figures_.jitter_buffer_delay_seconds +=
      std::chrono::duration<double>(std::max(at - slot->at, Clock::duration::zero())).count();
  slot.reset();
}

void ReceivedAudioTally::audio_delivered(std::span<const std::int16_t> samples) {
  if (samples.empty())
    return;
  const bool quiet = silent(samples);
  std::lock_guard lock(mutex_);
  figures_.samples_received += samples.size();
  last_silent_ = quiet;
}

void ReceivedAudioTally::loss_covered(std::uint64_t samples) {
  std::lock_guard lock(mutex_);
  figures_.concealed_samples += samples;
  if (last_silent_)
    figures_.silent_concealed_samples += samples;
}

AudioFigures ReceivedAudioTally::figures() const {
  std::lock_guard lock(mutex_);
  return figures_;
}

}  // namespace brelk::mediaroom
