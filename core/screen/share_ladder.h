#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/mediaroom/media_room.h"

namespace brelk::screen {

// What one screen share was asked for; the quality change replaces `fps` and `max_height`.
struct ShareOptions {
  std::optional<std::uint64_t> source_id;
  bool window = false;
  std::string title;
  std::uint32_t fps = 30;        // 1..120
  std::uint32_t max_height = 0;  // 0: the source's height
  bool text = true;              // detail rather than motion
  bool audio = false;
  bool cursor = true;             // drawn into the pictures
  std::uint64_t max_bitrate = 0;  // 0: the ladder's tables choose
  bool simulcast = true;
  mediaroom::VideoCodec codec = mediaroom::VideoCodec::h264;
};

struct LadderLayer {
  std::uint64_t max_bitrate = 0;
  double max_framerate = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const LadderLayer&) const = default;
};

// Up to three rungs for a picture of `width` × `height`, lowest first: 1 gives [top], 2 [mid, top],
// 3 or more [low, mid, top].
std::vector<LadderLayer> screen_share_ladder(std::uint32_t width, std::uint32_t height,
                                             const ShareOptions& options, std::size_t count);

// The publish options of a new screen track whose first picture is `width` × `height`; lower layers only
// for pictures wider than 480.
mediaroom::PublishVideoOptions screen_share_encodings(std::uint32_t width, std::uint32_t height,
                                                      const ShareOptions& options);

}  // namespace brelk::screen
