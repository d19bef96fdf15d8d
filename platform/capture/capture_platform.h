#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "platform/capture/capture_session.h"
#include "platform/capture/desktop_capturer.h"
#include "platform/capture/monitors.h"
#include "platform/capture/thumbnails.h"
#include "platform/capture/windows.h"

namespace brelk::capture {

// What the screen picker needs of the display server; tests put a fake behind it. Every call talks to the
// server and may wait: call them on blocking workers, never on the runtime's workers.
class CapturePlatform {
 public:
  virtual ~CapturePlatform() = default;
  virtual Result<std::vector<MonitorEntry>> monitors() = 0;
  virtual Result<std::vector<WindowEntry>> windows() = 0;
  virtual std::optional<Thumbnail> window_picture(std::uint64_t window) = 0;
  virtual std::optional<Thumbnail> monitor_picture(std::string_view device_name) = 0;
  // The first frame of a short capture, waiting at most `limit` for it.
  virtual std::optional<Thumbnail> first_frame(SourceKind kind, std::uint64_t handle,
                                               std::chrono::milliseconds limit) = 0;
  // A capturer polled by its caller, for what the capture session cannot capture; `cursor` draws the
  // mouse cursor into its frames.
  virtual Result<std::unique_ptr<DesktopCapturer>> desktop_capturer(DesktopKind kind, bool cursor) = 0;
};

// The X11 display of $DISPLAY.
std::unique_ptr<CapturePlatform> x11_capture_platform();

}  // namespace brelk::capture
