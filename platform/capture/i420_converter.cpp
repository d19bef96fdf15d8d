#include "platform/capture/i420_converter.h"

#include <libyuv/convert.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <string>

namespace brelk::capture {

namespace {

// libyuv takes sizes as int; larger frames are refused before they reach it.
constexpr std::uint32_t kLargestSide = 16384;

std::uint32_t even_at_least_two(std::uint32_t value) {
  return std::max<std::uint32_t>(value, 2) & ~std::uint32_t{1};
}

bool crop_fits(const CropRect& crop, std::uint32_t width, std::uint32_t height) {
  return crop.width >= 2 && crop.height >= 2 && std::uint64_t{crop.x} + crop.width <= width &&
         std::uint64_t{crop.y} + crop.height <= height;
}

}  // namespace

Result<ConversionPlan> plan_conversion(std::uint32_t width, std::uint32_t height,
                                       const std::optional<CropRect>& crop, std::uint32_t max_height) {
  if (width < 2 || height < 2) {
    return fail("кадр " + std::to_string(width) + "×" + std::to_string(height));
  }
  ConversionPlan plan;
  plan.area = crop && crop_fits(*crop, width, height) ? *crop : CropRect{0, 0, width, height};
  std::uint32_t out_width = plan.area.width;
  std::uint32_t out_height = plan.area.height;
  if (max_height != 0 && plan.area.height > max_height) {
    out_height = max_height;
    out_width = static_cast<std::uint32_t>(std::uint64_t{plan.area.width} * max_height / plan.area.height);
  }
  plan.output_width = even_at_least_two(out_width);
  plan.output_height = even_at_least_two(out_height);
  return plan;
}

Result<I420Frame> I420Converter::convert(const BgraView& frame, const std::optional<CropRect>& crop,
                                         std::uint32_t max_height) {
  auto plan = plan_conversion(frame.width, frame.height, crop, max_height);
  if (!plan) {
    return fail(std::move(plan.error()));
  }
  if (auto checked = check_bgra(frame); !checked) {
    return fail(std::move(checked.error()));
  }
  if (frame.width > kLargestSide || frame.height > kLargestSide || frame.stride > kLargestSide * 4 ||
      plan->output_width > kLargestSide || plan->output_height > kLargestSide) {
    return fail("frame too large");
  }
  const CropRect& area = plan->area;
  const std::uint8_t* source =
      frame.data.data() + std::size_t{area.y} * frame.stride + std::size_t{area.x} * 4;
  int source_stride = static_cast<int>(frame.stride);
  const auto out_width = static_cast<int>(plan->output_width);
  const auto out_height = static_cast<int>(plan->output_height);
  if (area.width != plan->output_width || area.height != plan->output_height) {
    scaled_.resize(std::size_t{plan->output_width} * 4 * plan->output_height);
    if (libyuv::ARGBScale(source, source_stride, static_cast<int>(area.width), static_cast<int>(area.height),
                          scaled_.data(), out_width * 4, out_width, out_height, libyuv::kFilterBox) != 0) {
      return fail("scaling failed");
    }
    source = scaled_.data();
    source_stride = out_width * 4;
  }
  out_.resize(plan->output_width, plan->output_height);
  const auto chroma_stride = static_cast<int>(out_.chroma_width());
  if (libyuv::ARGBToI420(source, source_stride, out_.y.data(), out_width, out_.u.data(), chroma_stride,
                         out_.v.data(), chroma_stride, out_width, out_height) != 0) {
    return fail("conversion failed");
  }
  return I420Frame{.planes = out_.view(), .source_width = area.width, .source_height = area.height};
}

}  // namespace brelk::capture
