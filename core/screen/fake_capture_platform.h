/*
 * Stands in for a capture platform in tests: the test fills in lists, pictures and a script, and
 * the fakes answer from them and record what they were asked. FakeCapturePlatform makes
 * FakeDesktopCapturer objects that copy its sources, picture and script but share its mutex and
 * DesktopCalls by reference, so the platform must outlive them. Set the script and sources before
 * asking for a capturer, since later changes do not reach one already made. While a capturer may
 * be running on another thread, read its record through desktop_log.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

#include "platform/capture/capture_platform.h"

namespace brelk::screen::testing {

// What the desktop capturers of a fake platform were asked; the capturer's thread writes it.
struct DesktopCalls {
  std::optional<capture::DesktopKind> kind;
  bool cursor = false;
  std::optional<std::uint64_t> selected;
  std::vector<std::uint32_t> max_rates;
  int captures = 0;
};

// A desktop capturer with scripted sources and results; every result of success carries `picture`.
class FakeDesktopCapturer final : public capture::DesktopCapturer {
 public:
  using Script = std::function<capture::DesktopCaptureResult(int call)>;

  FakeDesktopCapturer(std::vector<capture::DesktopSource> sources, capture::Thumbnail picture, Script script,
                      std::mutex& mutex, DesktopCalls& calls)
      : sources_(std::move(sources)),
        picture_(std::move(picture)),
        script_(std::move(script)),
        mutex_(mutex),
        calls_(calls) {}

  std::vector<capture::DesktopSource> sources() override { return sources_; }
  // An id outside the copied source list is refused and leaves `selected` as it was. An accepted
  // id is only recorded; it does not change which picture capture_frame gives.
  bool select_source(std::uint64_t id) override {
    if (std::ranges::none_of(sources_, [id](const auto& source) { return source.id == id; })) {
      return false;
    }
    std::lock_guard lock(mutex_);
    calls_.selected = id;
    return true;
  }
  void set_max_frame_rate(std::uint32_t fps) override {
    std::lock_guard lock(mutex_);
    calls_.max_rates.push_back(fps);
  }
  void start(capture::DesktopCaptureCallback callback) override { callback_ = std::move(callback); }
  // Delivers on the calling thread before returning, through the callback that start stored, so
  // start must come first.
  void capture_frame() override {
    int call = 0;
    {
      std::lock_guard lock(mutex_);
      // Calls are numbered from 0, and the count belongs to the platform, not the capturer: after
      // one capture by a first capturer, the script of a second one begins at call 1.
      call = calls_.captures++;
    }
    // The lock is released by now, so a script or callback can call desktop_log without locking
    // the same mutex twice.
    const auto result = script_(call);
    callback_(result,
              result == capture::DesktopCaptureResult::success ? picture_.view() : capture::BgraView{});
  }

 private:
  std::vector<capture::DesktopSource> sources_;
  capture::Thumbnail picture_;
  Script script_;
  std::mutex& mutex_;
  DesktopCalls& calls_;
  capture::DesktopCaptureCallback callback_;
};

// A display with scripted monitors, windows and pictures; counts the grabs.
class FakeCapturePlatform final : public capture::CapturePlatform {
 public:
  std::vector<capture::MonitorEntry> monitor_list;
  std::vector<capture::WindowEntry> window_list;
  std::map<std::uint64_t, capture::Thumbnail> window_pictures;
  std::map<std::string, capture::Thumbnail> monitor_pictures;
  std::optional<capture::Thumbnail> frame;  // what a short capture gives
  // While false, monitors and windows fail; the picture, frame and desktop capturer calls do not
  // look at it.
  bool reachable = true;
  // Counts calls of both still-picture methods, misses included. The two grab counters are not
  // guarded by desktop_mutex, so read them when no other thread is grabbing.
  int still_grabs = 0;
  int frame_grabs = 0;
  // What its desktop capturers list, give and do; none can be made while `desktop_available` is false.
  bool desktop_available = true;
  std::vector<capture::DesktopSource> desktop_sources;
  capture::Thumbnail desktop_picture;
  FakeDesktopCapturer::Script desktop_script = [](int) { return capture::DesktopCaptureResult::success; };
  std::mutex desktop_mutex;
  DesktopCalls desktop_calls;

  DesktopCalls desktop_log() {
    // The copy is made under the lock, so the caller gets one consistent state even while a
    // capturer is still adding to it.
    std::lock_guard lock(desktop_mutex);
    return desktop_calls;
  }

  Result<std::vector<capture::MonitorEntry>> monitors() override {
    return reachable ? Result<std::vector<capture::MonitorEntry>>(monitor_list)
                     : fail("monitors: no display");
  }
  Result<std::vector<capture::WindowEntry>> windows() override {
    return reachable ? Result<std::vector<capture::WindowEntry>>(window_list) : fail("windows: no display");
  }
  std::optional<capture::Thumbnail> window_picture(std::uint64_t window) override {
    ++still_grabs;
    auto found = window_pictures.find(window);
    return found == window_pictures.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<capture::Thumbnail> monitor_picture(std::string_view device_name) override {
    ++still_grabs;
    auto found = monitor_pictures.find(std::string(device_name));
    return found == monitor_pictures.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<capture::Thumbnail> first_frame(capture::SourceKind, std::uint64_t,
                                                std::chrono::milliseconds) override {
    // The source and the time limit are ignored: `frame` comes back at once, and is empty unless
    // the test set it.
    ++frame_grabs;
    return frame;
  }
  Result<std::unique_ptr<capture::DesktopCapturer>> desktop_capturer(capture::DesktopKind kind,
                                                                     bool cursor) override {
    if (!desktop_available) {
      return fail("no desktop capturer");
    }
    {
      std::lock_guard lock(desktop_mutex);
      desktop_calls.kind = kind;
      desktop_calls.cursor = cursor;
    }
    return std::make_unique<FakeDesktopCapturer>(desktop_sources, desktop_picture, desktop_script,
                                                 desktop_mutex, desktop_calls);
  }
};

// A picture of one grey level.
inline capture::Thumbnail grey_picture(std::uint32_t width, std::uint32_t height, std::uint8_t level) {
  // Widening to size_t first keeps the product from wrapping in 32 bits. The level fills all four
  // bytes of a pixel, alpha included, and rows have no padding: 40×30 gives 4800 bytes with a
  // stride of 160.
  capture::Thumbnail picture{.data = std::vector<std::uint8_t>(std::size_t{width} * height * 4, level),
                             .stride = width * 4,
                             .width = width,
                             .height = height};
  return picture;
}

}  // namespace brelk::screen::testing
