#include "testing/mediaserver/speaker_level.h"

#include <cmath>
#include <cstdlib>

#include "platform/mediaroom/peer/audio_level.h"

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
  while (!offer.empty()) {
    const auto end = offer.find('\n');
    std::string_view line = offer.substr(0, end);
    offer.remove_prefix(end == std::string_view::npos ? offer.size() : end + 1);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    if (line.starts_with("m=")) {
      flush();
    } else if (line.starts_with("a=mid:")) {
      mid = std::string(line.substr(6));
    } else if (line.starts_with("a=extmap:")) {
      // "a=extmap:<id>[/<direction>] <uri> [<attributes>]"
      const auto space = line.find(' ');
      if (space == std::string_view::npos)
        continue;
      const auto uri = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
      if (uri == mediaroom::kAudioLevelUri)
        id = std::atoi(std::string(line.substr(9, space - 9)).c_str());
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
