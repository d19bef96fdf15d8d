#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::picture {

// The most pixels a picture may declare: more would cost hundreds of megabytes to decode.
inline constexpr std::uint64_t kMaxPixels = 40'000'000;

struct Fitted {
  std::string bytes;
  std::string mime;  // the picture's own type, or "image/png" for a scaled picture other than a JPEG
  int width = 0;
  int height = 0;
  bool scaled = false;  // false: `bytes` are the picture as it came
};

// A picture from outside as the page may show it in a `side`×`side` box: its size is read from its
// header first, and one declaring more than `max_pixels` is refused without being decoded. One larger
// than the box is decoded at the box's size where the format allows and comes back as PNG (a JPEG as
// JPEG); one that fits comes back as it was (an animation stays animated). PNG, JPEG, GIF, WebP and BMP
// are read. AVIF and HEIC are only measured, for want of a decoder: under the cap they come back as they
// came, whatever the box. Anything else is refused.
Result<Fitted> fit_picture(std::string_view bytes, int side, std::uint64_t max_pixels = kMaxPixels);

// Whether the bytes begin as a picture of a format `fit_picture` reads.
bool readable_format(std::string_view bytes);

}  // namespace brelk::picture
