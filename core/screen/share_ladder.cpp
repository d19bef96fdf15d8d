/*
 * Turns a picture size and the share's options into the bitrate, frame rate and size of each
 * simulcast layer, and into the options for publishing the track. The top bitrate is settled
 * first, since the two lower layers take fractions of it under fixed caps. Widths are derived
 * next, and each height follows from its layer's width to keep the picture's proportions.
 * screen_share_encodings builds on the same three rungs, so a new track and a later call of
 * screen_share_ladder agree.
 */
#include "core/screen/share_ladder.h"

#include <algorithm>
#include <array>

namespace brelk::screen {

namespace {

// An explicit max_bitrate wins over the tables. Otherwise the pixel count picks the column and the
// kind of content the row: 1280 × 720 is 921'600 pixels, which still fits the second limit, so
// motion at 30 fps gets 3'000'000.
std::uint64_t top_bitrate(std::uint32_t width, std::uint32_t height, const ShareOptions& options) {
  if (options.max_bitrate != 0) {
    return options.max_bitrate;
  }
  constexpr std::array<std::uint64_t, 4> kColumns{409'920, 921'600, 2'073'600, 3'686'400};
  // Each row has one entry more than kColumns: a picture above the last limit makes find_if return
  // end, which is index 4, the fifth rate.
  constexpr std::array<std::uint64_t, 5> kText{2'000'000, 3'000'000, 5'000'000, 8'000'000, 12'000'000};
  constexpr std::array<std::uint64_t, 5> kFastMotion{2'500'000, 5'000'000, 8'000'000, 14'000'000, 24'000'000};
  constexpr std::array<std::uint64_t, 5> kMotion{1'500'000, 3'000'000, 6'000'000, 8'000'000, 12'000'000};
  // Widened before multiplying, so large sides cannot overflow 32 bits.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  const auto column = static_cast<std::size_t>(
      std::find_if(kColumns.begin(), kColumns.end(), [&](std::uint64_t limit) { return pixels <= limit; }) -
      kColumns.begin());
  // Text ignores the frame rate. For motion, exactly 30 fps still uses the slower row.
  const auto& row = options.text ? kText : (options.fps > 30 ? kFastMotion : kMotion);
  return row[column];
}

// At least 2 and even.
std::uint32_t even_side(std::uint64_t side) {
  const auto value = static_cast<std::uint32_t>(side < 3 ? 2 : side);
  return value & ~std::uint32_t{1};
}

// Multiplies before dividing to keep precision: 720 × 426 / 1280 gives 239, made even as 238. A
// width of zero divides by 1 instead.
std::uint32_t layer_height(std::uint32_t height, std::uint32_t layer_width, std::uint32_t width) {
  const std::uint64_t divisor = width == 0 ? 1 : width;
  return even_side(std::uint64_t{height} * layer_width / divisor);
}

}  // namespace

std::vector<LadderLayer> screen_share_ladder(std::uint32_t width, std::uint32_t height,
                                             const ShareOptions& options, std::size_t count) {
  const std::uint64_t top = top_bitrate(width, height, options);
  const double fps = options.fps;
  const std::uint32_t top_width = even_side(width);
  // Two thirds of the width, at most 1280: a width of 1280 gives 853, then 852.
  const std::uint32_t mid_width =
      even_side(std::min<std::uint64_t>(std::max<std::uint64_t>(2ULL * width / 3, 2), 1280));
  const std::uint32_t low_width =
      even_side(std::min<std::uint64_t>(std::max<std::uint64_t>(width / 3, 2), 640));
  const LadderLayer low{.max_bitrate = std::min<std::uint64_t>(top / 8, 600'000),
                        .max_framerate = std::min(fps, 15.0),
                        .width = low_width,
                        .height = layer_height(height, low_width, width)};
  const LadderLayer mid{.max_bitrate = std::min<std::uint64_t>(top / 2, 3'000'000),
                        .max_framerate = std::min(fps, 30.0),
                        .width = mid_width,
                        .height = layer_height(height, mid_width, width)};
  // Even the top height is recomputed from the rounded width: 855 × 480 becomes 854 × 478.
  const LadderLayer high{.max_bitrate = top,
                         .max_framerate = fps,
                         .width = top_width,
                         .height = layer_height(height, top_width, width)};
  switch (count) {
    case 0:
      return {};
    case 1:
      return {high};
    case 2:
      return {mid, high};
    default:
      return {low, mid, high};
  }
}

mediaroom::PublishVideoOptions screen_share_encodings(std::uint32_t width, std::uint32_t height,
                                                      const ShareOptions& options) {
  // Three rungs are requested whatever the simulcast setting, so the indexes 0 to 2 used below
  // exist.
  const auto ladder = screen_share_ladder(width, height, options, 3);
  mediaroom::PublishVideoOptions out{
      .name = options.title,
      .source = mediaroom::TrackSource::screen_share,
      .codec = options.codec,
      .width = static_cast<int>(width),
      .height = static_cast<int>(height),
      .max_bitrate = static_cast<int>(ladder[2].max_bitrate),
      .max_framerate = ladder[2].max_framerate,
      .simulcast = options.simulcast && width > 480,
      .content_hint = options.text ? mediaroom::ContentHint::detailed : mediaroom::ContentHint::fluid,
      .degradation = options.text ? mediaroom::DegradationPreference::maintain_resolution
                                  : mediaroom::DegradationPreference::balanced,
  };
  // Only low and mid are listed, in that order; the top rung is already in the track's own bitrate
  // and frame rate.
  if (out.simulcast) {
    for (std::size_t i = 0; i < 2; ++i) {
      out.simulcast_layers.push_back({.width = static_cast<int>(ladder[i].width),
                                      .height = static_cast<int>(ladder[i].height),
                                      .max_bitrate = static_cast<int>(ladder[i].max_bitrate),
                                      .max_framerate = ladder[i].max_framerate});
    }
  }
  return out;
}

}  // namespace brelk::screen
