#pragma once

// Test support: small real pictures of every format read, and ones whose header claims a huge size.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brelk::picture::testing {

// A picture of one colour saved by gdk-pixbuf as `type` ("png" or "jpeg").
inline std::string saved(int width, int height, const char* type) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize length = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, type, nullptr, nullptr));
  std::string out(buffer, length);
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

// A JPEG whose frame header claims another size.
inline std::string jpeg_claiming(std::uint16_t width, std::uint16_t height) {
  std::string jpeg = saved(16, 16, "jpeg");
  const auto frame = jpeg.find("\xff\xc0");
  EXPECT_NE(frame, std::string::npos);
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xff);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xff);
  return jpeg;
}

// A lossy WebP of one grey.
inline std::string webp(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0x80);
  std::uint8_t* output = nullptr;
  const std::size_t size = WebPEncodeRGBA(rgba.data(), width, height, width * 4, 80, &output);
  std::string out(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  return out;
}

// A GIF of one frame as large as its screen, with a single code of pixel data.
inline std::string gif_of(std::uint16_t width, std::uint16_t height) {
  const auto le = [](std::uint16_t value) {
    return std::string{static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
  };
  std::string gif = "GIF89a" + le(width) + le(height) + std::string("\x80\0\0", 3);
  gif += std::string("\0\0\0\xff\xff\xff", 6);  // two colours
  gif += "," + le(0) + le(0) + le(width) + le(height) + std::string("\0", 1);
  gif += std::string("\x02\x02\x44\x01\0;", 6);
  return gif;
}

// A BMP whose info header claims another size.
inline std::string bmp_claiming(std::int32_t width, std::int32_t height) {
  std::string bmp = saved(16, 16, "bmp");
  for (int i = 0; i < 4; ++i) {
    bmp[18 + i] = static_cast<char>((width >> (8 * i)) & 0xff);
    bmp[22 + i] = static_cast<char>((height >> (8 * i)) & 0xff);
  }
  return bmp;
}

// The boxes of an AVIF or HEIC file as far as its image's declared extent: ftyp, then meta → iprp →
// ipco → ispe. There is no picture data.
inline std::string heif_declaring(const char* brand, std::uint32_t width, std::uint32_t height) {
  const auto be = [](std::uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16 & 0xff),
                       static_cast<char>(value >> 8 & 0xff), static_cast<char>(value & 0xff)};
  };
  const auto box = [&](const char* type, const std::string& body) {
    return be(static_cast<std::uint32_t>(8 + body.size())) + type + body;
  };
  const std::string no_flags(4, '\0');
  const std::string ispe = box("ispe", no_flags + be(width) + be(height));
  const std::string thumbnail = box("ispe", no_flags + be(64) + be(64));
  return box("ftyp", std::string(brand) + be(0) + "mif1") +
         box("meta", no_flags + box("hdlr", no_flags + std::string(4, '\0') + "pict") +
                         box("iprp", box("ipco", thumbnail + ispe))) +
         box("mdat", "");
}

}  // namespace brelk::picture::testing
