#include "core/voice/participant_gains.h"

#include <algorithm>

namespace brelk::voice {

namespace {

constexpr std::uint32_t kMaxVolume = 200;
constexpr std::uint64_t kUnity = 1000;

}  // namespace

std::uint64_t gain_of(std::uint32_t volume, bool muted) {
  return muted ? 0 : std::uint64_t{std::min(volume, kMaxVolume)} * 10;
}

void ParticipantGains::set(const std::string& identity, std::uint32_t volume, bool muted) {
  std::lock_guard lock(mutex_);
  choices_[identity] = Choice{std::min(volume, kMaxVolume), muted};
  auto found = gains_.find(identity);
  if (found == gains_.end()) {
    return;
  }
  std::erase_if(found->second, [](const auto& weak) { return weak.expired(); });
  for (const auto& weak : found->second) {
    if (auto gain = weak.lock()) {
      gain->store(gain_of(volume, muted));
    }
  }
}

Gain ParticipantGains::add_source(const std::string& identity) {
  std::lock_guard lock(mutex_);
  auto gain = std::make_shared<std::atomic<std::uint64_t>>(kUnity);
  if (auto choice = choices_.find(identity); choice != choices_.end()) {
    gain->store(gain_of(choice->second.volume, choice->second.muted));
  }
  gains_[identity].push_back(gain);
  return gain;
}

void apply_gain(std::span<std::int16_t> samples, std::uint64_t gain) {
  if (gain == kUnity) {
    return;
  }
  for (auto& sample : samples) {
    const std::int64_t scaled = std::int64_t{sample} * static_cast<std::int64_t>(gain) / 1000;
    sample = static_cast<std::int16_t>(std::clamp<std::int64_t>(scaled, INT16_MIN, INT16_MAX));
  }
}

}  // namespace brelk::voice
