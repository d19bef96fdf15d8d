#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "platform/capture/frame.h"

namespace brelk::capture {

// What a desktop capturer captures: whole screens or single windows.
enum class DesktopKind : std::uint8_t { screen, window };

// How one capture call ended. A temporary error may pass at a later call; a permanent one will not.
enum class DesktopCaptureResult : std::uint8_t { success, error_temporary, error_permanent };

// One source a capturer can select: a monitor's display number for screens, the window for windows.
struct DesktopSource {
  std::uint64_t id = 0;
  std::string title;
  bool operator==(const DesktopSource&) const = default;
};

// Receives the result of each capture call, inside that call; the frame is empty unless the result is a
// success and valid only during the call.
using DesktopCaptureCallback = std::function<void(DesktopCaptureResult result, const BgraView& frame)>;

// A capturer polled one frame at a time by its caller, on the one thread that made it.
class DesktopCapturer {
 public:
  virtual ~DesktopCapturer() = default;
  // The sources as the display server lists them now, in its order; empty when it lists none.
  virtual std::vector<DesktopSource> sources() = 0;
  // False when no listed source has that id; the selection is then unchanged.
  virtual bool select_source(std::uint64_t id) = 0;
  virtual void set_max_frame_rate(std::uint32_t fps) = 0;
  virtual void start(DesktopCaptureCallback callback) = 0;
  // Captures one frame and calls the callback once with the result before it returns.
  virtual void capture_frame() = 0;
};

// A capturer of the X11 display of $DISPLAY; fails when the display cannot be opened.
Result<std::unique_ptr<DesktopCapturer>> x11_desktop_capturer(DesktopKind kind, bool cursor);

}  // namespace brelk::capture
