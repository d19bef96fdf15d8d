/*
 * Tests `fit_picture` and `readable_format` on pictures built in memory, so no fixture files are
 * needed. Small pictures are really encoded, while large sizes are mostly just claimed in a
 * header, which suffices because the cap is checked before decoding. The cases go from refusal
 * over the cap, through scaling and passing through unchanged, to telling formats apart and
 * refusing broken input. Error texts are compared whole, so rewording a message in the code under
 * test breaks these tests.
 */
#include "platform/picture/fit.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <vector>

#include "platform/picture/test_pictures.h"

namespace brelk::picture {
namespace {

using testing::bmp_claiming;
using testing::gif_of;
using testing::heif_declaring;
using testing::jpeg_claiming;
using testing::saved;
using testing::webp;

// A 1-bit grey PNG of zeros: a few kilobytes that decode to width × height × 3 bytes.
std::string blank_png(std::uint32_t width, std::uint32_t height) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp writer, png_bytep data, png_size_t length) {
        // libpng takes a plain function pointer, so the lambda captures nothing and reaches `out`
        // through the I/O pointer registered beside it.
        static_cast<std::string*>(png_get_io_ptr(writer))
            ->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are packed eight pixels to the byte and rounded up: a width of 20 needs (20 + 7) / 8 = 3
  // bytes. The one zeroed row is written for every line, so memory here does not grow with the
  // height.
  std::vector<png_byte> row((width + 7) / 8, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Peak resident memory of the whole process, in KiB on Linux. It is a high-water mark that does
// not drop when memory is freed, so a difference of two readings shows only growth beyond the
// earlier peak.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(FitPicture, AHugePictureIsRefusedByItsHeaderWithoutBeingDecoded) {
  const std::string huge = blank_png(16384, 16384);
  // The encoded file stays under 1 MiB, so it is the declared size and not the input's length that
  // has to cause the refusal.
  ASSERT_LT(huge.size(), 1u << 20);
  // Read after the picture is built, so that the cost of encoding it is not counted against
  // `fit_picture`.
  const long before = peak_rss_kib();
  auto fitted = fit_picture(huge, 96);
  ASSERT_FALSE(fitted);
  EXPECT_EQ(fitted.error().message(), "the picture is too large: 16384×16384 pixels");
  EXPECT_LT(peak_rss_kib() - before, 64 * 1024) << "decoding it whole takes 768 MiB";
}

// The sizes exceed the cap of 40,000,000 by different margins: 9000×5000 is 45,000,000 pixels,
// 10000×5000 is 50,000,000 and 16384×16384 is 268,435,456.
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
      {"bmp", bmp_claiming(16384, 16384), "the picture is too large: 16384×16384 pixels"},
      {"avif", heif_declaring("avif", 16384, 16384), "the picture is too large: 16384×16384 pixels"},
      {"heic", heif_declaring("heic", 10000, 5000), "the picture is too large: 10000×5000 pixels"},
  };
  for (const auto& c : cases) {
    // The WebP is really encoded at its stated size, so it gets a lower cap instead of a huge
    // picture: 300×200 = 60,000 pixels against 50,000. The name is wrapped in a string_view
    // because comparing two `const char*` would compare addresses.
    const std::uint64_t cap = std::string_view(c.name) == "webp" ? 50'000 : kMaxPixels;
    auto fitted = fit_picture(c.bytes, 96, cap);
    ASSERT_FALSE(fitted) << c.name;
    EXPECT_EQ(fitted.error().message(), c.message) << c.name;
  }
}

// The longer side becomes 96 and the other follows: 300×200 is scaled by 96/300 = 0.32, giving
// 96×64. For 20×4000 the factor is 0.024 and the width comes to 0.48, which must end as 1, since a
// picture cannot be 0 pixels wide.
TEST(FitPicture, ALargerPictureIsScaledIntoTheBoxKeepingItsShape) {
  struct Case {
    const char* name;
    std::string bytes;
    int width;
    int height;
  };
  const std::vector<Case> cases{
      {"png", saved(300, 200, "png"), 96, 64},  {"jpeg", saved(200, 400, "jpeg"), 48, 96},
      {"webp", webp(300, 200), 96, 64},         {"bmp", saved(300, 200, "bmp"), 96, 64},
      {"tall png", blank_png(20, 4000), 1, 96},
  };
  for (const auto& c : cases) {
    auto fitted = fit_picture(c.bytes, 96);
    ASSERT_TRUE(fitted) << c.name << ": " << fitted.error().chain_text();
    EXPECT_EQ(fitted->mime, std::string_view(c.name) == "jpeg" ? "image/jpeg" : "image/png") << c.name;
    EXPECT_TRUE(fitted->scaled) << c.name;
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ((std::pair{fitted->width, fitted->height}), (std::pair{c.width, c.height})) << c.name;
    // What comes back is a picture of that size.
    auto again = fit_picture(fitted->bytes, 96);
    ASSERT_TRUE(again) << c.name;
    EXPECT_EQ((std::pair{again->width, again->height}), (std::pair{c.width, c.height})) << c.name;
    // The scaled picture now fits the box, so a second pass must return it byte for byte, not
    // encode it again.
    EXPECT_EQ(again->bytes, fitted->bytes) << c.name;
  }
}

// The 96×96 JPEG is the boundary case: a side equal to the box counts as fitting, so it is not
// encoded again and loses no quality.
TEST(FitPicture, APictureThatFitsComesBackAsItWas) {
  for (const auto& [bytes, mime] :
       {std::pair{saved(50, 40, "png"), "image/png"}, std::pair{saved(96, 96, "jpeg"), "image/jpeg"},
        std::pair{webp(30, 20), "image/webp"}, std::pair{saved(30, 20, "bmp"), "image/bmp"}}) {
    auto fitted = fit_picture(bytes, 96);
    ASSERT_TRUE(fitted) << mime << ": " << fitted.error().chain_text();
    EXPECT_EQ(fitted->bytes, bytes) << mime;
    EXPECT_FALSE(fitted->scaled) << mime;
    EXPECT_EQ(fitted->mime, mime);
  }
}

TEST(FitPicture, TheFormatsReadAreKnownByTheirFirstBytes) {
  EXPECT_TRUE(readable_format(saved(2, 2, "png")));
  EXPECT_TRUE(readable_format(saved(2, 2, "jpeg")));
  EXPECT_TRUE(readable_format(gif_of(2, 2)));
  EXPECT_TRUE(readable_format(webp(2, 2)));
  EXPECT_TRUE(readable_format(saved(2, 2, "bmp")));
  EXPECT_TRUE(readable_format(heif_declaring("avif", 2, 2)));
  EXPECT_TRUE(readable_format(heif_declaring("heic", 2, 2)));
  EXPECT_FALSE(readable_format("<svg/>"));
  // The two letters that open a BMP are not enough by themselves.
  EXPECT_FALSE(readable_format("BM"));
  // `heif_declaring` also lists "mif1" as a compatible brand, so neither an ftyp box nor that
  // entry makes a file readable when its main brand is another one.
  EXPECT_FALSE(readable_format(heif_declaring("mp42", 2, 2)));
  EXPECT_FALSE(readable_format(""));
}

// Two refusals are told apart: bytes not recognised as a format, and bytes that are recognised but
// fail to parse. The PNG cut to 40 bytes still holds its whole header (8 bytes of signature and 25
// of IHDR) declaring 50×40, so a size that fits the box does not get a truncated file through. The
// RIFF string is given its length of 20 because its zero bytes would otherwise end it after five.
TEST(FitPicture, OtherFormatsAndBrokenPicturesAreRefused) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  const std::string png = saved(50, 40, "png");
  for (const auto& c :
       {Case{"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "the picture is of a format not shown"},
        Case{"BM", "the picture is of a format not shown"},
        Case{"BM not a bitmap, only its first bytes", "the picture cannot be read"},
        Case{png.substr(0, 40), "the picture cannot be read"},
        Case{std::string("RIFF\x10\0\0\0WEBPVP8 junk", 20), "the picture cannot be read"}}) {
    auto fitted = fit_picture(c.bytes, 96);
    ASSERT_FALSE(fitted) << c.bytes.substr(0, 8);
    EXPECT_EQ(fitted.error().message(), c.message) << c.bytes.substr(0, 8);
  }
}

// Without a decoder for them, AVIF and HEIC are measured by the largest extent their boxes declare
// (a thumbnail's smaller one does not hide the image's) and otherwise passed on as they came.
TEST(FitPicture, AvifAndHeicAreMeasuredByTheirLargestDeclaredExtent) {
  for (const auto& [brand, mime] : {std::pair{"avif", "image/avif"}, std::pair{"heic", "image/heic"}}) {
    // 4032×3024 is 12,192,768 pixels, under the cap though far beyond the box. The helper puts a
    // 64×64 extent before this one, so taking the first extent found would report the wrong size.
    const std::string declared = heif_declaring(brand, 4032, 3024);
    auto fitted = fit_picture(declared, 96);
    ASSERT_TRUE(fitted) << brand << ": " << fitted.error().chain_text();
    EXPECT_EQ(fitted->mime, mime);
    EXPECT_EQ((std::pair{fitted->width, fitted->height}), (std::pair{4032, 3024})) << brand;
    EXPECT_FALSE(fitted->scaled) << brand;
    EXPECT_EQ(fitted->bytes, declared) << brand;
  }
  // A box claiming more than the file holds ends the walk before its contents.
  std::string cut = heif_declaring("avif", 16384, 16384);
  // The 30 bytes removed are the empty mdat box (8), the image's ispe box (20) and the last 2
  // bytes of the thumbnail's. The enclosing meta box then runs past the end, so no extent is found
  // and the error is about reading, not about size.
  cut.resize(cut.size() - 30);
  EXPECT_EQ(fit_picture(cut, 96).error().message(), "the picture cannot be read");
}

}  // namespace
}  // namespace brelk::picture
