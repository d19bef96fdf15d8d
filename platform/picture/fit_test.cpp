#include "platform/picture/fit.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <webp/encode.h>

#include <vector>

namespace brelk::picture {
namespace {

// A 1-bit grey PNG of zeros: a few kilobytes that decode to width × height × 3 bytes.
std::string blank_png(std::uint32_t width, std::uint32_t height) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp writer, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(writer))
            ->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row((width + 7) / 8, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string saved(int width, int height, const char* type) {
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
std::string jpeg_claiming(std::uint16_t width, std::uint16_t height) {
  std::string jpeg = saved(16, 16, "jpeg");
  const auto frame = jpeg.find("\xff\xc0");
  EXPECT_NE(frame, std::string::npos);
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xff);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xff);
  return jpeg;
}

std::string webp(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0x80);
  std::uint8_t* output = nullptr;
  const std::size_t size = WebPEncodeRGBA(rgba.data(), width, height, width * 4, 80, &output);
  std::string out(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  return out;
}

// A GIF of one frame as large as its screen, with a single code of pixel data.
std::string gif_of(std::uint16_t width, std::uint16_t height) {
  const auto le = [](std::uint16_t value) {
    return std::string{static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
  };
  std::string gif = "GIF89a" + le(width) + le(height) + std::string("\x80\0\0", 3);
  gif += std::string("\0\0\0\xff\xff\xff", 6);  // two colours
  gif += "," + le(0) + le(0) + le(width) + le(height) + std::string("\0", 1);
  gif += std::string("\x02\x02\x44\x01\0;", 6);
  return gif;
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(FitPicture, AHugePictureIsRefusedByItsHeaderWithoutBeingDecoded) {
  const std::string huge = blank_png(16384, 16384);
  ASSERT_LT(huge.size(), 1u << 20);
  const long before = peak_rss_kib();
  auto fitted = fit_picture(huge, 96);
  ASSERT_FALSE(fitted);
  EXPECT_EQ(fitted.error().message(), "the picture is too large: 16384×16384 pixels");
  EXPECT_LT(peak_rss_kib() - before, 64 * 1024) << "decoding it whole takes 768 MiB";
}

TEST(FitPicture, EveryFormatIsRefusedOverThePixelCap) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases{
      {"png", blank_png(9000, 5000), "the picture is too large: 9000×5000 pixels"},
      {"jpeg", jpeg_claiming(16384, 16384), "the picture is too large: 16384×16384 pixels"},
      {"webp", webp(300, 200), "the picture is too large: 300×200 pixels"},
      {"gif", gif_of(16384, 16384), "the picture is too large: 16384×16384 pixels"},
  };
  for (const auto& c : cases) {
    const std::uint64_t cap = std::string_view(c.name) == "webp" ? 50'000 : kMaxPixels;
    auto fitted = fit_picture(c.bytes, 96, cap);
    ASSERT_FALSE(fitted) << c.name;
    EXPECT_EQ(fitted.error().message(), c.message) << c.name;
  }
}

TEST(FitPicture, ALargerPictureIsScaledIntoTheBoxKeepingItsShape) {
  struct Case {
    const char* name;
    std::string bytes;
    int width;
    int height;
  };
  const std::vector<Case> cases{
      {"png", saved(300, 200, "png"), 96, 64},
      {"jpeg", saved(200, 400, "jpeg"), 48, 96},
      {"webp", webp(300, 200), 96, 64},
      {"tall png", blank_png(20, 4000), 1, 96},
  };
  for (const auto& c : cases) {
    auto fitted = fit_picture(c.bytes, 96);
    ASSERT_TRUE(fitted) << c.name << ": " << fitted.error().chain_text();
    EXPECT_EQ(fitted->mime, "image/png") << c.name;
    EXPECT_EQ((std::pair{fitted->width, fitted->height}), (std::pair{c.width, c.height})) << c.name;
    // What comes back is a picture of that size.
    auto again = fit_picture(fitted->bytes, 96);
    ASSERT_TRUE(again) << c.name;
    EXPECT_EQ((std::pair{again->width, again->height}), (std::pair{c.width, c.height})) << c.name;
    EXPECT_EQ(again->bytes, fitted->bytes) << c.name;
  }
}

TEST(FitPicture, APictureThatFitsComesBackAsItWas) {
  for (const auto& [bytes, mime] :
       {std::pair{saved(50, 40, "png"), "image/png"}, std::pair{saved(96, 96, "jpeg"), "image/jpeg"},
        std::pair{webp(30, 20), "image/webp"}}) {
    auto fitted = fit_picture(bytes, 96);
    ASSERT_TRUE(fitted) << mime << ": " << fitted.error().chain_text();
    EXPECT_EQ(fitted->bytes, bytes) << mime;
    EXPECT_EQ(fitted->mime, mime);
  }
}

TEST(FitPicture, OtherFormatsAndBrokenPicturesAreRefused) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  const std::string png = saved(50, 40, "png");
  for (const auto& c :
       {Case{"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "the picture is of a format not shown"},
        Case{"BM not a bitmap", "the picture is of a format not shown"},
        Case{png.substr(0, 40), "the picture cannot be read"},
        Case{std::string("RIFF\x10\0\0\0WEBPVP8 junk", 20), "the picture cannot be read"}}) {
    auto fitted = fit_picture(c.bytes, 96);
    ASSERT_FALSE(fitted) << c.bytes.substr(0, 8);
    EXPECT_EQ(fitted.error().message(), c.message) << c.bytes.substr(0, 8);
  }
}

}  // namespace
}  // namespace brelk::picture
