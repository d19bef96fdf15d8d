#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "platform/capture/capture_state.h"
#include "platform/capture/frame.h"
#include "platform/capture/pacing.h"

namespace brelk::capture {

enum class SourceKind : std::uint8_t { window, monitor };

struct CaptureOptions {
  SourceKind source_kind = SourceKind::window;
  std::uint64_t source_handle = 0;  // a window id, or a monitor's display number (MonitorEntry::index)
  std::optional<CropRect> crop;     // applied on the I420 path only
  std::uint32_t fps = 30;
  std::uint32_t max_height = 0;  // 0: none; applied on the I420 path only
  bool cursor = false;
  bool lower_priority = false;  // the capture thread runs below normal priority
  CaptureMode mode = CaptureMode::gpu;
};

// A running capture of one window or monitor on its own thread ("brelk-wgc-capture"), plus in legacy mode
// at 6 fps or more the thread "brelk-wgc-repeat". Dropping it closes the sink and joins both threads.
class CaptureHandle {
 public:
  class Session;

  CaptureHandle(CaptureHandle&&) noexcept;
  CaptureHandle& operator=(CaptureHandle&&) noexcept;
  ~CaptureHandle();

  // The next I420 frame uses it.
  void set_max_height(std::uint32_t max_height);
  // Takes effect at the next frame; the source is re-timed when its interval changes. Never blocks on
  // the capture thread.
  void set_fps(std::uint32_t fps);
  // The window closed, the sink was closed or the capture thread ended.
  bool finished() const;
  CaptureCounters counters() const;

 private:
  friend Result<CaptureHandle> spawn_capture(const CaptureOptions& options, FrameSink sink, rt::Clock& clock);
  explicit CaptureHandle(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

// Starts the capture and returns once its thread captures; fails with "окно закрыто или скрыто" for a
// window that is gone or hidden, "monitor N: ..." for an unknown monitor, "capture: ..." when the
// display server cannot be used.
Result<CaptureHandle> spawn_capture(const CaptureOptions& options, FrameSink sink,
                                    rt::Clock& clock = rt::real_clock());

// spawn_capture with a frame consumer.
Result<CaptureHandle> start_window_capture(const CaptureOptions& options, FramesSink on_frame,
                                           rt::Clock& clock = rt::real_clock());

inline void set_capture_max_height(CaptureHandle& handle, std::uint32_t max_height) {
  handle.set_max_height(max_height);
}
inline void set_capture_fps(CaptureHandle& handle, std::uint32_t fps) {
  handle.set_fps(fps);
}
inline bool capture_finished(const CaptureHandle& handle) {
  return handle.finished();
}

}  // namespace brelk::capture
