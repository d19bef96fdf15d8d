/*
 * Turns one raw camera frame into an I420 picture, picking the routine by pixel format. Compressed
 * frames and three-byte pixels are first unpacked to four bytes per pixel and then share one
 * 32-bit conversion; the other formats fill the planes directly. Source rows are stepped by the
 * full given width while the picture uses the rounded-down one, which is how an odd last column
 * gets skipped. No state is kept between calls, and a refused or failed conversion comes back as
 * an empty optional.
 */
#include "platform/camera/frame_conversion.h"

#include <libyuv/convert.h>
#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace brelk::camera {

namespace {

// libyuv and TurboJPEG take sizes as int; cameras stay far below this.
constexpr std::uint32_t kLargestSide = 16384;

// Clears the lowest bit, so 641 becomes 640 and 480 stays as it is.
std::uint32_t even(std::uint32_t value) {
  return value & ~std::uint32_t{1};
}

// The lower bound is 2 because a side of 1 would round down to 0 and leave an empty picture. The
// upper bound also keeps width × 4, the widest row stride passed on as int, at 65536 or less.
bool usable_size(std::uint32_t width, std::uint32_t height) {
  return width >= 2 && height >= 2 && width <= kLargestSide && height <= kLargestSide;
}

capture::I420Buffer picture_of(std::uint32_t width, std::uint32_t height) {
  capture::I420Buffer picture;
  picture.resize(even(width), even(height));
  return picture;
}

struct TjDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};

std::optional<capture::I420Buffer> mjpeg_to_i420(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return std::nullopt;
  }
  // The deleter runs on every return below; unique_ptr skips it when the handle is null.
  std::unique_ptr<void, TjDestroy> decoder(tjInitDecompress());
  if (!decoder) {
    return std::nullopt;
  }
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  // The size comes from the frame itself, so it is bounded here before it sets the allocation
  // below: at most 16384 × 16384 × 4 bytes, or 1 GiB. Signs are tested before the casts, since a
  // negative int would turn into a huge unsigned value.
  if (tjDecompressHeader3(decoder.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width,
                          &height, &subsampling, &colourspace) != 0 ||
      width <= 0 || height <= 0 ||
      !usable_size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  if (tjDecompress2(decoder.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), rgba.data(), width,
                    width * 4, height, TJPF_RGBA, 0) != 0) {
    return std::nullopt;
  }
  return rgb32_to_i420(rgba, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                       Rgb32Order::rgba);
}

std::optional<capture::I420Buffer> nv12_to_i420(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                std::uint32_t height) {
  // A full Y plane plus half as much interleaved chroma: 4 × 4 needs 16 + 8 = 24 bytes.
  if (!usable_size(width, height) || bytes.size() < std::size_t{width} * height * 3 / 2) {
    return std::nullopt;
  }
  auto picture = picture_of(width, height);
  const int chroma = static_cast<int>(picture.chroma_width());
  if (libyuv::NV12ToI420(bytes.data(), static_cast<int>(width), bytes.data() + std::size_t{width} * height,
                         static_cast<int>(width), picture.y.data(), static_cast<int>(picture.width),
                         picture.u.data(), chroma, picture.v.data(), chroma, static_cast<int>(picture.width),
                         static_cast<int>(picture.height)) != 0) {
    return std::nullopt;
  }
  return picture;
}

std::optional<capture::I420Buffer> gray_to_i420(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                std::uint32_t height) {
  if (!usable_size(width, height) || bytes.size() < std::size_t{width} * height) {
    return std::nullopt;
  }
  auto picture = picture_of(width, height);
  for (std::uint32_t row = 0; row < picture.height; ++row) {
    // Rows are copied one by one since the strides can differ: at width 641, row 1 is read from
    // offset 641 and written at 640.
    const auto* from = bytes.data() + std::size_t{row} * width;
    std::copy_n(from, picture.width, picture.y.data() + std::size_t{row} * picture.width);
  }
  // 128 is the zero point of both chroma planes, so the picture carries no colour.
  std::fill(picture.u.begin(), picture.u.end(), 128);
  std::fill(picture.v.begin(), picture.v.end(), 128);
  return picture;
}

std::optional<capture::I420Buffer> rgb24_to_i420(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                 std::uint32_t height, Rgb32Order order) {
  if (!usable_size(width, height) || bytes.size() < std::size_t{width} * height * 3) {
    return std::nullopt;
  }
  const std::size_t pixels = std::size_t{width} * height;
  // An odd last column or row is expanded too, because rgb32_to_i420 gets the original width and
  // height and does the trimming itself.
  std::vector<std::uint8_t> expanded(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    // The colour bytes keep their order, so pixel 1 moves from bytes 3–5 to 4–6 and `order` still
    // tells which end is red.
    expanded[i * 4] = bytes[i * 3];
    expanded[i * 4 + 1] = bytes[i * 3 + 1];
    expanded[i * 4 + 2] = bytes[i * 3 + 2];
    expanded[i * 4 + 3] = 255;
  }
  return rgb32_to_i420(expanded, width, height, order);
}

}  // namespace

std::optional<capture::I420Buffer> rgb32_to_i420(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                 std::uint32_t height, Rgb32Order order) {
  if (!usable_size(width, height) || bytes.size() < std::size_t{width} * height * 4) {
    return std::nullopt;
  }
  auto picture = picture_of(width, height);
  const int chroma = static_cast<int>(picture.chroma_width());
  // libyuv names pixels by their order in a little-endian word: its ABGR is R, G, B, A in memory.
  auto convert = order == Rgb32Order::rgba ? libyuv::ABGRToI420 : libyuv::ARGBToI420;
  // The stride must come from the source width and the size from the picture; a stride of
  // picture.width × 4 would slant the image whenever the width is odd.
  if (convert(bytes.data(), static_cast<int>(width) * 4, picture.y.data(), static_cast<int>(picture.width),
              picture.u.data(), chroma, picture.v.data(), chroma, static_cast<int>(picture.width),
              static_cast<int>(picture.height)) != 0) {
    return std::nullopt;
  }
  return picture;
}

std::optional<capture::I420Buffer> yuyv_to_i420(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                std::uint32_t height) {
  if (!usable_size(width, height) || bytes.size() < std::size_t{width} * 2 * height) {
    return std::nullopt;
  }
  const std::size_t stride = std::size_t{width} * 2;
  auto picture = picture_of(width, height);
  for (std::uint32_t row = 0; row < picture.height; ++row) {
    const auto* from = bytes.data() + row * stride;
    auto* to = picture.y.data() + std::size_t{row} * picture.width;
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      // Luma sits at the even bytes of each Y, U, Y, V group, so pixel 3 is read from byte 6.
      to[x] = from[2 * x];
    }
  }
  const std::uint32_t chroma_width = picture.chroma_width();
  for (std::uint32_t j = 0; j < height / 2; ++j) {
    const auto* upper = bytes.data() + std::size_t{2 * j} * stride;
    // Halving the height rounds down, so a lower row exists for each pair: with 481 rows the last
    // pair is 478 and 479.
    const auto* lower = upper + stride;
    for (std::uint32_t k = 0; k < width / 2; ++k) {
      const std::size_t at = std::size_t{j} * chroma_width + k;
      // Two neighbouring pixels already share one U and one V in the source, so only the rows need
      // merging. The sum is an int and can't wrap: 255 + 255 + 1 halves to 255.
      picture.u[at] = static_cast<std::uint8_t>((upper[4 * k + 1] + lower[4 * k + 1] + 1) / 2);
      picture.v[at] = static_cast<std::uint8_t>((upper[4 * k + 3] + lower[4 * k + 3] + 1) / 2);
    }
  }
  return picture;
}

std::optional<capture::I420Buffer> decode_camera_frame(std::span<const std::uint8_t> bytes,
                                                       PixelFormat format, std::uint32_t width,
                                                       std::uint32_t height) {
  switch (format) {
    case PixelFormat::mjpeg:
      // The mode size isn't passed on, as the JPEG header supplies the real one.
      return mjpeg_to_i420(bytes);
    case PixelFormat::yuyv:
      return yuyv_to_i420(bytes, width, height);
    case PixelFormat::nv12:
      return nv12_to_i420(bytes, width, height);
    case PixelFormat::gray:
      return gray_to_i420(bytes, width, height);
    case PixelFormat::rawrgb:
      return rgb24_to_i420(bytes, width, height, Rgb32Order::rgba);
    case PixelFormat::rawbgr:
      return rgb24_to_i420(bytes, width, height, Rgb32Order::bgra);
  }
  // Reached only when `format` holds a value that no case lists.
  return std::nullopt;
}

}  // namespace brelk::camera
