/*
 * Computes the playback gain of each stream from its own volume, its mute flag and one duck gain
 * that all streams share. The setters store their values under the mutex, and step later moves the
 * duck gain and calls apply to write the results into the atomics that add_source handed out.
 * Those are held weakly, so a gain lives as long as its playback source keeps it.
 * duck_stream_audio calls step once per period.
 */
#include "core/voice/stream_audio.h"

#include <algorithm>
#include <cmath>

namespace brelk::voice {

namespace {

constexpr auto kPeriod = std::chrono::milliseconds(20);
constexpr float kAttack = 0.2F;
constexpr float kRelease = 0.05F;
constexpr std::uint32_t kVolumeCap = 200;

}  // namespace

void StreamAudio::set_volume(const std::string& sid, std::uint32_t volume, bool muted) {
  std::lock_guard lock(mutex_);
  volumes_[sid] = {std::min(volume, kVolumeCap), muted};
  applied_level_.reset();  // the next step rewrites the gains
}

StreamAudio::Volume StreamAudio::volume_of(const std::string& sid) {
  std::lock_guard lock(mutex_);
  const auto found = volumes_.find(sid);
  return found == volumes_.end() ? Volume{} : Volume{found->second.first, found->second.second};
}

void StreamAudio::set_ducking(bool on, std::uint32_t strength) {
  std::lock_guard lock(mutex_);
  ducking_on_ = on;
  strength_ = strength;
}

// Clearing the applied level makes the next step call apply even when the duck gain stands still,
// so the new source soon gets its stream's volume.
Gain StreamAudio::add_source(const std::string& sid) {
  auto gain = std::make_shared<std::atomic<std::uint64_t>>(1000);
  std::lock_guard lock(mutex_);
  sources_[sid].push_back(gain);
  applied_level_.reset();
  return gain;
}

void StreamAudio::step(bool others_speak) {
  float target = 1.0F;
  {
    std::lock_guard lock(mutex_);
    if (ducking_on_ && others_speak) {
      target = 1.0F - static_cast<float>(std::min<std::uint32_t>(strength_, 100)) / 100.0F;
    }
  }
  // At strength 50 the first step down goes from 1.0 to 0.9, and a step up from 0.5 reaches 0.525.
  duck_gain_ += (target - duck_gain_) * (duck_gain_ > target ? kAttack : kRelease);
  const float scaled = duck_gain_ * 1000.0F;
  // Converting NaN to an integer is undefined, so it counts as 0.
  const std::int64_t level = std::isnan(scaled) ? 0 : static_cast<std::int64_t>(scaled);
  std::lock_guard lock(mutex_);
  if (applied_level_ == level) {
    return;
  }
  applied_level_ = level;
  apply();
}

// The caller holds the mutex.
void StreamAudio::apply() {
  for (auto& [sid, gains] : sources_) {
    std::erase_if(gains, [](const auto& weak) { return weak.expired(); });
    const auto found = volumes_.find(sid);
    std::uint64_t value = 0;
    if (found == volumes_.end() || !found->second.second) {
      const float volume = found == volumes_.end() ? 100.0F : static_cast<float>(found->second.first);
      // Rounded to whole per cent before the times ten: volume 150 at duck gain 0.5 gives 75,
      // stored as 750.
      const float product = std::max(0.0F, std::round(volume * duck_gain_));
      value = std::min<std::uint64_t>(static_cast<std::uint64_t>(product), kVolumeCap) * 10;
    }
    for (const auto& weak : gains) {
      if (auto gain = weak.lock()) {
        gain->store(value);
      }
    }
  }
}

rt::Task<void> duck_stream_audio(std::shared_ptr<StreamAudio> audio, std::function<bool()> others_speak,
                                 rt::Clock& clock) {
  for (;;) {
    co_await clock.sleep_for(kPeriod);
    audio->step(others_speak());
  }
}

}  // namespace brelk::voice
