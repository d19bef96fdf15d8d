#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace brelk::mediaserver {

// The media sections of `offer` (by mid) that carry the audio level extension, with its id there.
std::map<std::string, int> audio_level_extensions(std::string_view offer);

// `answer` (made by the engine, which answers no header extension) taking the audio level extension in
// every audio section it accepts whose offer carries it, under the offer's id, as a real server answers:
// a sender that keeps to what was negotiated (as libwebrtc's does) puts levels on its packets only then.
// Pure text; a section that answers the extension already stays as it is.
std::string answer_with_audio_levels(std::string_view offer, std::string_view answer);

// How loud a publisher is over one evaluation window, from the levels its packets carry: it speaks
// when enough of the window's packets are louder than the threshold, so neither digital silence nor a
// lone click counts. A publisher whose packets carry no level never speaks (the server logs which
// tracks those are).
class SpeakerLevel {
 public:
  // The loudest level (in -dBov) that still counts as speech, and the share of a window's packets that
  // must reach it.
  static constexpr std::uint8_t kActiveLevel = 50;
  static constexpr double kActiveShare = 0.4;
  static constexpr int kMinActivePackets = 3;

  void add(std::uint8_t level);
  // The window's level as a linear amplitude (0: not speaking; 1: full scale), starting the next window.
  float take();

 private:
  int packets_ = 0;
  int active_ = 0;
  double active_amplitude_ = 0;  // summed over the active packets
};

}  // namespace brelk::mediaserver
