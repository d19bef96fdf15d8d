/*
 * Takes single pictures of a window or a monitor, each over its own short-lived display
 * connection, and returns them as owned copies. A failure, from an unopened display to an unusable
 * size, comes back as an empty optional without a reason.
 */
#include "platform/capture/thumbnails.h"

#include <algorithm>

#include "platform/capture/ascii.h"
#include "platform/capture/monitors.h"
#include "platform/capture/x11/display.h"
#include "platform/capture/x11/image_grabber.h"
#include "platform/capture/x11/window_source.h"

namespace brelk::capture {

namespace {

constexpr std::uint32_t kLargestSide = 8192;

// Both ends count: 1 and 8192 pass, 0 and 8193 do not.
bool side_fits(std::uint32_t side) {
  return side >= 1 && side <= kLargestSide;
}

bool same_ascii_text(std::string_view a, std::string_view b) {
  return ascii_lower(a) == ascii_lower(b);
}

}  // namespace

// Goes row by row because source rows may be padded. The copy is packed: a picture 90 wide gets a
// stride of 360 whatever the source stride was.
Thumbnail copy_picture(const BgraView& pixels) {
  Thumbnail out{.data = {}, .stride = pixels.width * 4, .width = pixels.width, .height = pixels.height};
  out.data.resize(std::size_t{out.stride} * out.height);
  for (std::uint32_t row = 0; row < pixels.height; ++row) {
    std::copy_n(pixels.data.data() + std::size_t{row} * pixels.stride, out.stride,
                out.data.data() + std::size_t{row} * out.stride);
  }
  return out;
}

std::optional<Thumbnail> window_thumbnail(std::uint64_t window) {
  auto display = x11::XDisplay::open();
  if (!display) {
    return std::nullopt;
  }
  auto source = x11::WindowSource::open(*display, static_cast<Window>(window));
  if (!source) {
    return std::nullopt;
  }
  x11::ImageGrabber grabber(*display);
  auto pixels = (*source)->grab(grabber);
  if (!pixels || !side_fits(pixels->width) || !side_fits(pixels->height)) {
    return std::nullopt;
  }
  return copy_picture(*pixels);
}

std::optional<Thumbnail> monitor_thumbnail(std::string_view device_name) {
  auto monitors = list_monitors();
  if (!monitors) {
    return std::nullopt;
  }
  auto monitor = std::ranges::find_if(
      *monitors, [&](const MonitorEntry& entry) { return same_ascii_text(entry.device_name, device_name); });
  if (monitor == monitors->end() || !side_fits(monitor->width) || !side_fits(monitor->height)) {
    return std::nullopt;
  }
  auto display = x11::XDisplay::open();
  if (!display) {
    return std::nullopt;
  }
  XWindowAttributes root{};
  XGetWindowAttributes(*display, display->root(), &root);
  x11::ImageGrabber grabber(*display);
  // A monitor is an area of the root window, so its position serves directly as the grab's origin,
  // and the root's visual and depth describe the pixels.
  auto pixels = grabber.grab(display->root(), root.visual, root.depth, monitor->x, monitor->y, monitor->width,
                             monitor->height);
  if (!pixels) {
    return std::nullopt;
  }
  return copy_picture(*pixels);
}

}  // namespace brelk::capture
