#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brelk::mediaroom {

// One picture between our code and the media engine: I420 (BT.601 limited range), the Y plane of
// width × height bytes, then U and V of (width / 2) × (height / 2) each; width and height are even.
struct VideoFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> i420{};
  // Capture time in microseconds, on the producer's own clock.
  std::int64_t timestamp_us = 0;

  static constexpr std::size_t i420_size(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 / 2;
  }
};

enum class VideoCodec { vp8, h264, vp9, av1 };

constexpr std::string_view codec_mime(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::vp8:
      return "video/VP8";
    case VideoCodec::h264:
      return "video/H264";
    case VideoCodec::vp9:
      return "video/VP9";
    case VideoCodec::av1:
      return "video/AV1";
  }
  return "video/VP8";
}

}  // namespace brelk::mediaroom
