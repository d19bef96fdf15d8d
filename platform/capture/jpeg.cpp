#include "platform/capture/jpeg.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>
#include <turbojpeg.h>

#include <memory>
#include <string>

namespace brelk::capture {

namespace {

// TurboJPEG and libyuv take sizes as int (the encoder's limit is 65535 per side).
constexpr std::uint32_t kLargestSide = 16384;

struct TjDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};
struct TjFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

Result<std::vector<std::uint8_t>> encode_rgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                              std::uint32_t height, std::uint8_t quality) {
  std::unique_ptr<void, TjDestroy> encoder(tjInitCompress());
  if (!encoder) {
    return fail(std::string("jpeg: ") + tjGetErrorStr2(nullptr));
  }
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  const int subsampling = quality < 90 ? TJSAMP_420 : TJSAMP_444;
  const int status =
      tjCompress2(encoder.get(), rgba.data(), static_cast<int>(width), static_cast<int>(width) * 4,
                  static_cast<int>(height), TJPF_RGBA, &out, &out_size, subsampling, quality, 0);
  std::unique_ptr<unsigned char, TjFree> owned(out);
  if (status != 0) {
    return fail(std::string("jpeg: ") + tjGetErrorStr2(encoder.get()));
  }
  return std::vector<std::uint8_t>(out, out + out_size);
}

}  // namespace

PictureSize jpeg_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_width) {
  if (max_width == 0 || width <= max_width) {
    return {width, height};
  }
  const auto scaled_height = static_cast<std::uint32_t>(std::uint64_t{max_width} * height / width);
  return {max_width & ~std::uint32_t{1}, scaled_height < 3 ? 2 : scaled_height & ~std::uint32_t{1}};
}

Result<JpegPicture> frame_to_jpeg(const I420View& frame, std::uint32_t max_width, std::uint8_t quality) {
  if (auto checked = check_i420(frame); !checked) {
    return fail(std::move(checked.error()));
  }
  if (frame.width > kLargestSide || frame.height > kLargestSide) {
    return fail("frame too large");
  }
  if (quality < 1 || quality > 100) {
    return fail("jpeg: quality " + std::to_string(quality));
  }
  const PictureSize size = jpeg_size(frame.width, frame.height, max_width);
  I420View source = frame;
  I420Buffer scaled;
  if (size.width != frame.width || size.height != frame.height) {
    scaled.resize(size.width, size.height);
    if (libyuv::I420Scale(frame.y.data(), static_cast<int>(frame.stride_y), frame.u.data(),
                          static_cast<int>(frame.stride_u), frame.v.data(), static_cast<int>(frame.stride_v),
                          static_cast<int>(frame.width), static_cast<int>(frame.height), scaled.y.data(),
                          static_cast<int>(scaled.width), scaled.u.data(),
                          static_cast<int>(scaled.chroma_width()), scaled.v.data(),
                          static_cast<int>(scaled.chroma_width()), static_cast<int>(size.width),
                          static_cast<int>(size.height), libyuv::kFilterBox) != 0) {
      return fail("scaling failed");
    }
    source = scaled.view();
  }
  // libyuv's ABGR is R, G, B, A in memory.
  std::vector<std::uint8_t> rgba(std::size_t{size.width} * size.height * 4);
  if (libyuv::I420ToABGR(source.y.data(), static_cast<int>(source.stride_y), source.u.data(),
                         static_cast<int>(source.stride_u), source.v.data(),
                         static_cast<int>(source.stride_v), rgba.data(), static_cast<int>(size.width) * 4,
                         static_cast<int>(size.width), static_cast<int>(size.height)) != 0) {
    return fail("conversion failed");
  }
  auto jpeg = encode_rgba(rgba, size.width, size.height, quality);
  if (!jpeg) {
    return fail(std::move(jpeg.error()));
  }
  return JpegPicture{std::move(*jpeg), size.width, size.height};
}

Result<JpegPicture> argb_to_jpeg(const BgraView& pixels, std::uint32_t max_width, std::uint8_t quality) {
  if (auto checked = check_bgra(pixels); !checked) {
    return fail(std::move(checked.error()));
  }
  const std::uint32_t width = pixels.width & ~std::uint32_t{1};
  const std::uint32_t height = pixels.height & ~std::uint32_t{1};
  if (width == 0 || height == 0) {
    return fail("кадр " + std::to_string(pixels.width) + "×" + std::to_string(pixels.height));
  }
  if (width > kLargestSide || height > kLargestSide || pixels.stride > kLargestSide * 4) {
    return fail("frame too large");
  }
  I420Buffer picture;
  picture.resize(width, height);
  const auto chroma_stride = static_cast<int>(picture.chroma_width());
  if (libyuv::ARGBToI420(pixels.data.data(), static_cast<int>(pixels.stride), picture.y.data(),
                         static_cast<int>(width), picture.u.data(), chroma_stride, picture.v.data(),
                         chroma_stride, static_cast<int>(width), static_cast<int>(height)) != 0) {
    return fail("conversion failed");
  }
  return frame_to_jpeg(picture.view(), max_width, quality);
}

}  // namespace brelk::capture
