#include "testing/mediaserver/speaker_level.h"

#include <cmath>

#include "platform/mediaroom/peer/audio_level.h"
#include "testing/mediaserver/sdp_lines.h"

namespace brelk::mediaserver {

std::map<std::string, int> audio_level_extensions(std::string_view offer) {
  std::map<std::string, int> out;
  std::string mid;
  int id = 0;
  auto flush = [&] {
    if (!mid.empty() && id > 0)
      out[mid] = id;
    mid.clear();
    id = 0;
  };
  for (auto line : sdp_lines(offer)) {
    if (line.starts_with("m=")) {
      flush();
    } else if (line.starts_with("a=mid:")) {
      mid = std::string(line.substr(6));
    } else if (const auto extmap = extmap_of(line); extmap && extmap->uri == mediaroom::kAudioLevelUri) {
      id = extmap->id;
    }
  }
  flush();
  return out;
}

void SpeakerLevel::add(std::uint8_t level) {
  ++packets_;
  if (level <= kActiveLevel) {
    ++active_;
    active_amplitude_ += std::pow(10.0, -double(level) / 20.0);
  }
}

float SpeakerLevel::take() {
  const bool speaking = active_ >= kMinActivePackets && active_ >= kActiveShare * packets_;
  const float level = speaking ? static_cast<float>(active_amplitude_ / active_) : 0.0f;
  *this = {};
  return level;
}

}  // namespace brelk::mediaserver
