/*
 * Implements the capture platform interface for X11, mostly by forwarding to free functions.
 * first_frame() does more: it starts a capture, waits for the sink to hand over one good picture,
 * and lets the capture go.
 */
#include <condition_variable>
#include <mutex>

#include "platform/capture/capture_platform.h"

namespace brelk::capture {

namespace {

class X11CapturePlatform final : public CapturePlatform {
 public:
  Result<std::vector<MonitorEntry>> monitors() override { return list_monitors(); }
  Result<std::vector<WindowEntry>> windows() override { return list_windows(); }
  std::optional<Thumbnail> window_picture(std::uint64_t window) override { return window_thumbnail(window); }
  std::optional<Thumbnail> monitor_picture(std::string_view device_name) override {
    return monitor_thumbnail(device_name);
  }
  Result<std::unique_ptr<DesktopCapturer>> desktop_capturer(DesktopKind kind, bool cursor) override {
    return x11_desktop_capturer(kind, cursor);
  }

  std::optional<Thumbnail> first_frame(SourceKind kind, std::uint64_t handle,
                                       std::chrono::milliseconds limit) override {
    struct Slot {
      std::mutex mutex;
      std::condition_variable filled;
      std::optional<Thumbnail> picture;
    };
    // The sink holds its own share, so the mutex and the picture outlive this call if a frame is
    // still being delivered.
    auto slot = std::make_shared<Slot>();
    CaptureOptions options;
    options.source_kind = kind;
    options.source_handle = handle;
    options.fps = 5;
    options.mode = CaptureMode::cpu;
    auto capture = spawn_capture(options, RawSink([slot](const BgraView& pixels) {
                                   std::lock_guard lock(slot->mutex);
                                   // Only the first valid picture is kept; a rejected frame leaves
                                   // the caller waiting for the next.
                                   if (slot->picture || !check_bgra(pixels)) {
                                     return;
                                   }
                                   slot->picture = copy_picture(pixels);
                                   slot->filled.notify_all();
                                 }));
    if (!capture) {
      return std::nullopt;
    }
    // Declared after `capture`, so the lock is released before the capture is torn down and a sink
    // call waiting for the mutex can finish.
    std::unique_lock lock(slot->mutex);
    // The predicate covers a frame that came before the wait began as well as spurious wake-ups.
    // On timeout the picture is still empty, and so is the result.
    slot->filled.wait_for(lock, limit, [&] { return slot->picture.has_value(); });
    return std::move(slot->picture);
  }
};

}  // namespace

std::unique_ptr<CapturePlatform> x11_capture_platform() {
  return std::make_unique<X11CapturePlatform>();
}

}  // namespace brelk::capture
