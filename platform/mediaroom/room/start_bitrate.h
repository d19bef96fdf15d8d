#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brelk::mediaroom {

// What the start-bitrate rewrite of one publishing connection knows: the last published video, how long
// its session took to connect, and whether an offer with a start bitrate has become its local description.
struct StartBitrateState {
  std::optional<std::uint64_t> target_bps;  // the sum of the video's encodings' maximum bitrates
  bool target_is_screen_share = false;
  std::optional<std::chrono::nanoseconds> connection_setup;
  bool applied = false;
};

// The offer with a start bitrate for its video codecs when one is due: the offer names a video codec, no
// offer with one went in on this connection yet, and the last video's target gives one. None when the
// offer stays as it is.
std::optional<std::string> offer_with_start_bitrate(std::string_view offer, const StartBitrateState& state);

}  // namespace brelk::mediaroom
