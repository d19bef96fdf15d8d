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
