/*
 * Copies audio level extension mappings from an SDP offer into an answer, and turns the levels
 * that packets then carry into one loudness per window. The SDP half works on text, pairing
 * sections by mid. SpeakerLevel gathers counts and amplitudes through add() until take() reads and
 * clears them.
 */
#include "testing/mediaserver/speaker_level.h"

#include <cmath>
#include <optional>
#include <vector>

#include "platform/mediaroom/peer/audio_level.h"
#include "testing/mediaserver/sdp_lines.h"

namespace brelk::mediaserver {

namespace {

// The section's line mapping the audio level extension.
std::optional<std::string_view> audio_level_extmap(const std::vector<std::string_view>& section) {
  for (auto line : section) {
    if (const auto extmap = extmap_of(line); extmap && extmap->uri == mediaroom::kAudioLevelUri)
      return line;
  }
  return std::nullopt;
}

}  // namespace

std::map<std::string, int> audio_level_extensions(std::string_view offer) {
  std::map<std::string, int> out;
  for (const auto& section : sdp_sections(offer)) {
    const auto line = audio_level_extmap(section);
    const auto mid = mid_of(section);
    // Results are keyed by mid, so a section without one is left out.
    if (line && !mid.empty() && extmap_of(*line)->id > 0)
      out[mid] = extmap_of(*line)->id;
  }
  return out;
}

std::string answer_with_audio_levels(std::string_view offer, std::string_view answer) {
  // As each section of the offer maps it, without a direction: the answer receives.
  std::map<std::string, std::string> offered;  // by mid
  for (const auto& section : sdp_sections(offer)) {
    if (const auto line = audio_level_extmap(section)) {
      const auto extmap = *extmap_of(*line);
      // The line is rebuilt from the id and everything from the URI on: "a=extmap:7/sendonly <uri>
      // vad=on" becomes "a=extmap:7 <uri> vad=on".
      offered[mid_of(section)] =
          "a=extmap:" + std::to_string(extmap.id) + " " + std::string(line->substr(line->find(extmap.uri)));
    }
  }
  std::string out;
  for (const auto& section : sdp_sections(answer)) {
    for (auto line : section)
      out.append(line).append("\r\n");
    // Port 0 marks a rejected section in SDP.
    const bool accepted_audio =
        !section.empty() && section[0].starts_with("m=audio ") && !section[0].starts_with("m=audio 0 ");
    const auto it = offered.find(mid_of(section));
    if (accepted_audio && it != offered.end() && !audio_level_extmap(section))
      out.append(it->second).append("\r\n");
  }
  return out;
}

void SpeakerLevel::add(std::uint8_t level) {
  ++packets_;
  if (level <= kActiveLevel) {
    ++active_;
    // Turns -dBov into linear amplitude: 0 gives 1.0, 20 gives 0.1.
    active_amplitude_ += std::pow(10.0, -double(level) / 20.0);
  }
}

float SpeakerLevel::take() {
  // Of 10 packets, 4 must be active. The minimum count also keeps the division below from running
  // with zero active packets.
  const bool speaking = active_ >= kMinActivePackets && active_ >= kActiveShare * packets_;
  const float level = speaking ? static_cast<float>(active_amplitude_ / active_) : 0.0f;
  *this = {};
  return level;
}

}  // namespace brelk::mediaserver
