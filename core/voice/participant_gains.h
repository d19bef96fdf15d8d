#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace brelk::voice {

// Playback gain in thousandths: 1000 plays a member as received, 0 silences them, 2000 doubles them.
using Gain = std::shared_ptr<std::atomic<std::uint64_t>>;

// The per-member playback volumes of one call: the choice made for each media-room identity and the
// gains of that member's playback sources, which the audio threads read without a lock.
class ParticipantGains {
 public:
  // Records the choice (volume capped at 200 %) and applies it to the member's sources.
  void set(const std::string& identity, std::uint32_t volume, bool muted);
  // A gain for a new playback source of the member, at the member's current choice.
  Gain add_source(const std::string& identity);

 private:
  struct Choice {
    std::uint32_t volume = 100;
    bool muted = false;
  };
  std::mutex mutex_;
  std::map<std::string, Choice> choices_;
  std::map<std::string, std::vector<std::weak_ptr<std::atomic<std::uint64_t>>>> gains_;
};

// 0 when muted, else volume x 10 with the volume capped at 200 %.
std::uint64_t gain_of(std::uint32_t volume, bool muted);

// `samples` scaled by `gain` thousandths, saturated to 16 bits.
void apply_gain(std::span<std::int16_t> samples, std::uint64_t gain);

}  // namespace brelk::voice
