#pragma once

#include <cstdint>
#include <vector>

#include "base/error/error.h"
#include "platform/capture/frame.h"

namespace brelk::capture {

// A JPEG file with the size of the picture it holds.
struct JpegPicture {
  std::vector<std::uint8_t> jpeg;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size a picture of `width` × `height` is encoded at under a width limit (0: none): a frame wider
// than the limit gets the limit rounded down to even, and a height from the limit itself, even and at
// least 2; any other frame keeps its size, odd sides included.
struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};
PictureSize jpeg_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_width);

// Scales an I420 frame down to the width limit and encodes it; chroma is subsampled 2 × 2 below quality
// 90 and kept whole from 90 up.
Result<JpegPicture> frame_to_jpeg(const I420View& frame, std::uint32_t max_width, std::uint8_t quality);

// The even-sized top-left part of a BGRA picture, converted to I420 and encoded as frame_to_jpeg does.
Result<JpegPicture> argb_to_jpeg(const BgraView& pixels, std::uint32_t max_width, std::uint8_t quality);

}  // namespace brelk::capture
