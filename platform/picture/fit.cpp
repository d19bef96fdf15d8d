#include "platform/picture/fit.h"

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webp/decode.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/glib/glib_ptr.h"

namespace brelk::picture {

namespace {

// Small writes, so that a refusal at the header leaves the rest of the bytes unread.
constexpr std::size_t kWriteChunk = 4096;

struct Size {
  int width = 0;
  int height = 0;
};

Size fitting(Size size, int side) {
  if (size.width <= side && size.height <= side) {
    return size;
  }
  const double scale = static_cast<double>(side) / std::max(size.width, size.height);
  return {std::max(1, static_cast<int>(size.width * scale + 0.5)),
          std::max(1, static_cast<int>(size.height * scale + 0.5))};
}

Result<void> check_declared(Size size, std::uint64_t max_pixels) {
  if (size.width <= 0 || size.height <= 0) {
    return fail("the picture cannot be read");
  }
  if (static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) > max_pixels) {
    return fail(fmt::format("the picture is too large: {}×{} pixels", size.width, size.height));
  }
  return {};
}

// A scaled JPEG stays a JPEG (a photo as PNG is several times larger); everything else becomes PNG.
Result<std::string> saved_as(GdkPixbuf* pixbuf, bool jpeg) {
  gchar* buffer = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  const bool saved =
      jpeg ? gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "jpeg", &raw_error, "quality", "90", nullptr)
           : gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", &raw_error, nullptr);
  if (!saved) {
    glib::ErrorPtr error(raw_error);
    return fail(std::string("the picture cannot be written: ") + (error ? error->message : ""));
  }
  glib::CharPtr owned(buffer);
  return std::string(owned.get(), length);
}

bool is_webp(std::string_view bytes) {
  return bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
}

Result<Fitted> fit_webp(std::string_view bytes, int side, std::uint64_t max_pixels) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  Size declared;
  if (!WebPGetInfo(data, bytes.size(), &declared.width, &declared.height)) {
    return fail("the picture cannot be read");
  }
  if (auto checked = check_declared(declared, max_pixels); !checked) {
    return fail(checked.error());
  }
  const Size shown = fitting(declared, side);
  if (shown.width == declared.width && shown.height == declared.height) {
    return Fitted{std::string(bytes), "image/webp", declared.width, declared.height, false};
  }
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    return fail("the picture cannot be read");
  }
  // The decoder scales while it decodes: the full size is never held.
  config.options.use_scaling = 1;
  config.options.scaled_width = shown.width;
  config.options.scaled_height = shown.height;
  config.output.colorspace = MODE_RGBA;
  if (WebPDecode(data, bytes.size(), &config) != VP8_STATUS_OK) {
    WebPFreeDecBuffer(&config.output);
    return fail("the picture cannot be read");
  }
  const WebPRGBABuffer& rgba = config.output.u.RGBA;
  glib::ObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, shown.width, shown.height));
  if (!pixbuf) {
    WebPFreeDecBuffer(&config.output);
    return fail("the picture cannot be read");
  }
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  for (int row = 0; row < shown.height; ++row) {
    std::copy_n(rgba.rgba + static_cast<std::size_t>(row) * rgba.stride,
                static_cast<std::size_t>(shown.width) * 4, pixels + static_cast<std::size_t>(row) * stride);
  }
  WebPFreeDecBuffer(&config.output);
  auto png = saved_as(pixbuf.get(), false);
  if (!png) {
    return fail(png.error());
  }
  return Fitted{std::move(*png), "image/png", shown.width, shown.height, true};
}

// What the loader reported of the picture's header, and what was asked of it.
struct Sizing {
  int side;
  std::uint64_t max_pixels;
  Size declared{};
  bool seen = false;
  bool refused = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto& sizing = *static_cast<Sizing*>(data);
  sizing.seen = true;
  sizing.declared = {width, height};
  if (!check_declared(sizing.declared, sizing.max_pixels)) {
    sizing.refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);  // the loader stops before it allocates the pixels
    return;
  }
  const Size shown = fitting(sizing.declared, sizing.side);
  if (shown.width != width || shown.height != height) {
    gdk_pixbuf_loader_set_size(loader, shown.width, shown.height);
  }
}

// The formats read through gdk-pixbuf, known by their first bytes; no other loader sees outside bytes.
struct Format {
  const char* loader;
  const char* mime;
};

std::optional<Format> format_of(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) {
    return Format{"png", "image/png"};
  }
  if (bytes.starts_with("\xff\xd8\xff")) {
    return Format{"jpeg", "image/jpeg"};
  }
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) {
    return Format{"gif", "image/gif"};
  }
  // A file header and at least the size fields of an info header.
  if (bytes.size() >= 26 && bytes.starts_with("BM")) {
    return Format{"bmp", "image/bmp"};
  }
  return std::nullopt;
}

// AVIF and HEIC: boxes of the ISO base media file format. No decoder for them is installed, so their
// size is read from the image spatial extent boxes and nothing is scaled.
std::uint32_t big_endian_32(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

std::optional<const char*> heif_mime(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(4, 4) != "ftyp") {
    return std::nullopt;
  }
  const std::string_view brand = bytes.substr(8, 4);
  if (brand == "avif" || brand == "avis") {
    return "image/avif";
  }
  for (std::string_view heic : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) {
    if (brand == heic) {
      return "image/heic";
    }
  }
  return std::nullopt;
}

// The largest extent declared in the boxes of `bytes`, looking into the containers on the way to the
// item properties (meta → iprp → ipco → ispe). A box running past the end ends the walk.
void largest_extent(std::string_view bytes, Size& largest, int depth = 0) {
  std::size_t at = 0;
  while (depth < 4 && bytes.size() - at >= 8) {
    const std::uint64_t size = big_endian_32(bytes, at);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (size < 8 || size > bytes.size() - at) {
      return;
    }
    const std::string_view body = bytes.substr(at + 8, size - 8);
    if (type == "meta" && body.size() >= 4) {
      largest_extent(body.substr(4), largest, depth + 1);  // a full box: version and flags first
    } else if (type == "iprp" || type == "ipco") {
      largest_extent(body, largest, depth + 1);
    } else if (type == "ispe" && body.size() >= 12) {
      const std::uint32_t width = big_endian_32(body, 4);
      const std::uint32_t height = big_endian_32(body, 8);
      if (width > 0 && height > 0 &&
          static_cast<std::uint64_t>(width) * height >
              static_cast<std::uint64_t>(largest.width) * static_cast<std::uint64_t>(largest.height)) {
        constexpr std::uint32_t kMaxSide = std::numeric_limits<int>::max();
        largest = {static_cast<int>(std::min(width, kMaxSide)), static_cast<int>(std::min(height, kMaxSide))};
      }
    }
    at += size;
  }
}

Result<Fitted> fit_heif(std::string_view bytes, const char* mime, std::uint64_t max_pixels) {
  Size declared;
  largest_extent(bytes, declared);
  if (auto checked = check_declared(declared, max_pixels); !checked) {
    return fail(checked.error());
  }
  return Fitted{std::string(bytes), mime, declared.width, declared.height, false};
}

Result<Fitted> fit_with_pixbuf(std::string_view bytes, Format format, int side, std::uint64_t max_pixels) {
  glib::ObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(format.loader, nullptr));
  if (!loader) {
    return fail("the picture cannot be read");
  }
  Sizing sizing{.side = side, .max_pixels = max_pixels};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &sizing);
  bool written = true;
  for (std::size_t at = 0; at < bytes.size() && written && !sizing.refused; at += kWriteChunk) {
    const std::string_view chunk = bytes.substr(at, kWriteChunk);
    written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(chunk.data()),
                                      chunk.size(), nullptr) != FALSE;
  }
  // Closed on every path: the loader wants it before it goes.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
  if (sizing.seen && sizing.refused) {
    if (auto checked = check_declared(sizing.declared, max_pixels); !checked) {
      return fail(checked.error());
    }
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // borrowed from the loader
  if (!written || !closed || !sizing.seen || pixbuf == nullptr) {
    return fail("the picture cannot be read");
  }
  const Size shown = fitting(sizing.declared, side);
  if (shown.width == sizing.declared.width && shown.height == sizing.declared.height) {
    return Fitted{std::string(bytes), format.mime, shown.width, shown.height, false};
  }
  const bool jpeg = std::string_view(format.mime) == "image/jpeg";
  auto scaled = saved_as(pixbuf, jpeg);
  if (!scaled) {
    return fail(scaled.error());
  }
  return Fitted{std::move(*scaled), jpeg ? "image/jpeg" : "image/png", gdk_pixbuf_get_width(pixbuf),
                gdk_pixbuf_get_height(pixbuf), true};
}

}  // namespace

bool readable_format(std::string_view bytes) {
  return is_webp(bytes) || format_of(bytes).has_value() || heif_mime(bytes).has_value();
}

Result<Fitted> fit_picture(std::string_view bytes, int side, std::uint64_t max_pixels) {
  if (side <= 0) {
    return fail("no room to show the picture");
  }
  if (is_webp(bytes)) {
    return fit_webp(bytes, side, max_pixels);
  }
  if (auto format = format_of(bytes)) {
    return fit_with_pixbuf(bytes, *format, side, max_pixels);
  }
  if (auto mime = heif_mime(bytes)) {
    return fit_heif(bytes, *mime, max_pixels);
  }
  return fail("the picture is of a format not shown");
}

}  // namespace brelk::picture
