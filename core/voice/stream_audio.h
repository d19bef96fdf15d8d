#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "core/voice/participant_gains.h"

namespace brelk::voice {

// The sound of the other members' shares: each stream's own volume, and the ducking that lowers them all
// while someone else speaks. The gains are thousandths that the playback applies.
class StreamAudio {
 public:
  // Volume in per cent, kept at most 200; applied at the next step.
  void set_volume(const std::string& sid, std::uint32_t volume, bool muted);
  // The stream's volume as set: 100 and not muted until it is.
  struct Volume {
    std::uint32_t volume = 100;
    bool muted = false;
  };
  Volume volume_of(const std::string& sid);
  // Strength in per cent (above 100 counts as 100).
  void set_ducking(bool on, std::uint32_t strength);
  // The gain of a new playback source of the stream's sound.
  Gain add_source(const std::string& sid);

  // One 20 ms step: the duck gain moves towards its target (fast down, slowly up) and, when its
  // thousandths changed, every source's gain is rewritten.
  void step(bool others_speak);
  float duck_gain() const { return duck_gain_; }

 private:
  void apply();

  std::mutex mutex_;
  bool ducking_on_ = true;
  std::uint32_t strength_ = 50;
  std::map<std::string, std::pair<std::uint32_t, bool>> volumes_;
  std::map<std::string, std::vector<std::weak_ptr<std::atomic<std::uint64_t>>>> sources_;
  // Touched only by the stepping task.
  float duck_gain_ = 1.0F;
  std::optional<std::int64_t> applied_level_;
};

// Every 20 ms, `step` with whether anyone but the user speaks now; never ends by itself.
rt::Task<void> duck_stream_audio(std::shared_ptr<StreamAudio> audio, std::function<bool()> others_speak,
                                 rt::Clock& clock);

}  // namespace brelk::voice
