#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/error/error.h"
#include "platform/capture/frame.h"

namespace brelk::capture {

// The area of a frame that is converted and the size it is delivered at.
struct ConversionPlan {
  CropRect area;
  std::uint32_t output_width = 0;
  std::uint32_t output_height = 0;
};

// The crop when it lies inside the frame with at least 2 × 2 pixels (else the whole frame); the height
// limit when one is set and exceeded (the width following by integer arithmetic); both sides at least 2
// and even. Fails for frames smaller than 2 × 2 with "кадр W×H".
Result<ConversionPlan> plan_conversion(std::uint32_t width, std::uint32_t height,
                                       const std::optional<CropRect>& crop, std::uint32_t max_height);

// Crops, scales and converts BGRA frames to I420 with BT.601 limited-range coefficients, chroma sited in
// the centre of each 2 × 2 block. Keeps its buffers between frames of the same size.
class I420Converter {
 public:
  // The result stays valid until the next call.
  Result<I420Frame> convert(const BgraView& frame, const std::optional<CropRect>& crop,
                            std::uint32_t max_height);

 private:
  std::vector<std::uint8_t> scaled_;
  I420Buffer out_;
};

}  // namespace brelk::capture
