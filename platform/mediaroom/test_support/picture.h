#pragma once

#include <cstdint>
#include <numeric>
#include <span>

#include "platform/mediaroom/video_frame.h"

namespace brelk::mediaroom::test_support {

// A picture of one colour (Y, U, V), which survives lossy coding nearly unchanged.
inline VideoFrame solid_picture(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v) {
  VideoFrame frame{.width = width, .height = height};
  const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  frame.i420.assign(luma, y);
  frame.i420.resize(luma + luma / 4, u);
  frame.i420.resize(luma + luma / 2, v);
  return frame;
}

// `solid_picture` with fine noise in the luma (within ±`spread` of `y`, mean `y`): the same mean colour
// after lossy coding, but large once encoded, so that its frames take several packets.
inline VideoFrame noisy_picture(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v,
                                int spread = 40) {
  VideoFrame frame = solid_picture(width, height, y, u, v);
  std::uint32_t state = 12345;
  const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < luma; i += 2) {
    state = state * 1664525u + 1013904223u;
    const int offset = static_cast<int>(state >> 16) % (spread + 1);
    frame.i420[i] = static_cast<std::uint8_t>(y + offset);  // pairs above and below keep the mean
    if (i + 1 < luma)
      frame.i420[i + 1] = static_cast<std::uint8_t>(y - offset);
  }
  return frame;
}

struct MeanColour {
  double y = 0, u = 0, v = 0;
};

inline MeanColour mean_colour(const VideoFrame& frame) {
  const std::size_t luma = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  auto mean = [&](std::size_t from, std::size_t count) {
    const std::span plane(frame.i420.data() + from, count);
    return count == 0 ? 0.0 : std::accumulate(plane.begin(), plane.end(), 0.0) / static_cast<double>(count);
  };
  return {mean(0, luma), mean(luma, luma / 4), mean(luma + luma / 4, luma / 4)};
}

}  // namespace brelk::mediaroom::test_support
