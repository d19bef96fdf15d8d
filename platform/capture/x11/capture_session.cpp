/*
 * Captures a window or a monitor from the X server on a thread of its own and hands the pictures
 * to a sink. Session::start() waits until that thread has opened its source or failed; after that
 * run() waits for events, reads a picture when one is due and passes it through deliver(). A
 * second thread repeats the kept picture where the state asks for it. The threads and the handle
 * share state_ under mutex_, while halt_ and the wake descriptor end the loop's wait.
 */
#include "platform/capture/capture_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stop_token>

#include "base/runtime/thread_name.h"
#include "platform/capture/monitors.h"
#include "platform/capture/thread_priority.h"
#include "platform/capture/x11/cursor_reader.h"
#include "platform/capture/x11/display.h"
#include "platform/capture/x11/image_grabber.h"
#include "platform/capture/x11/top_level.h"
#include "platform/capture/x11/window_source.h"

namespace brelk::capture {

namespace {

using namespace std::chrono_literals;

// Wakes the capture thread out of its wait on the display connection.
class WakeFd {
 public:
  // Non-blocking, because the loop drains it on each turn, also when nobody called wake(); a
  // blocking read would hang there.
  WakeFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~WakeFd() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;
  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(fd_, &one, sizeof one);
  }
  // One read sets the counter back to 0, however many wakes came before it.
  void drain() const {
    std::uint64_t count = 0;
    [[maybe_unused]] auto read_bytes = read(fd_, &count, sizeof count);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Monitors are numbered from 1, so 0 never matches and gets a message of its own.
Result<MonitorEntry> find_monitor(std::uint64_t number) {
  auto monitors = list_monitors();
  if (!monitors) {
    return fail(std::move(monitors.error()));
  }
  for (const MonitorEntry& monitor : *monitors) {
    if (monitor.index == number) {
      return monitor;
    }
  }
  const std::string prefix = "monitor " + std::to_string(number) + ": ";
  if (number == 0) {
    return fail(prefix + "The monitor index must be greater than zero.");
  }
  return fail(prefix + "Failed to find the specified monitor.");
}

// The cursor over a captured picture of a window or a monitor.
void draw_cursor_over(Display* display, const x11::WindowSource* window,
                      const std::optional<MonitorEntry>& monitor, const BgraPixels& pixels) {
  auto cursor = x11::read_cursor(display);
  if (!cursor) {
    return;
  }
  // The window's position is asked for with each picture, since the window may have moved; if it
  // cannot be had, the picture stays without a cursor.
  if (window != nullptr) {
    if (auto origin = x11::window_origin(display, window->window())) {
      draw_cursor(pixels, origin->first, origin->second, *cursor);
    }
  } else if (monitor) {
    draw_cursor(pixels, monitor->x, monitor->y, *cursor);
  }
}

}  // namespace

// Lives on the heap behind the handle, because both threads hold its address: moving a handle must
// not move the session.
class CaptureHandle::Session {
 public:
  Session(const CaptureOptions& options, FrameSink sink, rt::Clock& clock)
      : options_(options),
        clock_(clock),
        state_(options.mode, options.fps, options.max_height, options.crop, std::move(sink), clock.now()) {}

  ~Session() { stop(); }

  // Called once per session. Failures inside run() come back through the promise, so the caller
  // gets them as an ordinary result.
  Result<void> start() {
    std::optional<MonitorEntry> monitor;
    if (options_.source_kind == SourceKind::monitor) {
      auto found = find_monitor(options_.source_handle);
      if (!found) {
        return fail(std::move(found.error()));
      }
      monitor = std::move(*found);
    }
    std::promise<Result<void>> started;
    // The future has to be taken before the promise moves into the thread.
    auto report = started.get_future();
    thread_ = rt::NamedThread("brelk-wgc-capture", [this, monitor, started = std::move(started)]() mutable {
      run(monitor, started);
      // Set on every way out of run(), after its display objects are gone; finished() reports it.
      ended_ = true;
    });
    auto outcome = report.get();
    if (!outcome) {
      thread_.join();
      return outcome;
    }
    bool keep_last_frame = false;
    {
      // The capture thread may already be handling frames here, so even this one flag is read
      // under the lock.
      std::lock_guard lock(mutex_);
      keep_last_frame = state_.keep_last_frame;
    }
    if (keep_last_frame) {
      repeat_ = rt::NamedThread("brelk-wgc-repeat", [this](std::stop_token stop) { run_repeat(stop); });
    }
    return {};
  }

  // May run more than once, as the joinable checks show. The joins happen outside the lock, since
  // both threads need mutex_ to get to their end.
  void stop() {
    {
      // Taking the lock waits for a frame that is being handled just now.
      std::lock_guard lock(mutex_);
      state_.close();
    }
    // Set before the wake, so that the woken loop sees it. Without the wake, a capture at 1 fps
    // could sleep for up to 750 ms more.
    halt_ = true;
    wake_.wake();
    if (thread_.joinable()) {
      thread_.join();
    }
    if (repeat_.joinable()) {
      repeat_.request_stop();
      repeat_wait_.notify_all();
      repeat_.join();
    }
  }

  void set_max_height(std::uint32_t max_height) {
    std::lock_guard lock(mutex_);
    state_.max_height = max_height;
  }

  void set_fps(std::uint32_t fps) {
    std::lock_guard lock(mutex_);
    state_.fps = clamp_fps(fps);
    const std::uint32_t interval = session_interval_us(state_.mode, state_.fps);
    // Two rates can share one interval: in gpu mode 90 and 120 fps both give 8,333, and then only
    // the stored rate changes. run() reads the new interval when it next plans a read.
    if (interval != state_.counters.interval_us && !state_.closed() && !ended_) {
      state_.counters.interval_us = interval;
      ++state_.counters.restarts;
      wake_.wake();
    }
  }

  bool finished() const {
    std::lock_guard lock(mutex_);
    return state_.closed() || ended_;
  }

  CaptureCounters counters() const {
    std::lock_guard lock(mutex_);
    return state_.counters;
  }

 private:
  void run(const std::optional<MonitorEntry>& monitor, std::promise<Result<void>>& started);
  void run_repeat(std::stop_token stop);
  std::chrono::microseconds interval() const {
    std::lock_guard lock(mutex_);
    return std::chrono::microseconds(state_.counters.interval_us);
  }
  // Counts the read time and handles the frame under one lock, so counters() does not see the one
  // without the other.
  FrameOutcome deliver(const BgraView& pixels, std::uint64_t read_us) {
    std::lock_guard lock(mutex_);
    state_.counters.render_us += read_us;
    return handle_captured_frame(state_, pixels, clock_.now());
  }
  // Replacing the sink destroys the old one, which frees what it holds while the handle may live
  // on.
  void close_sink() {
    std::lock_guard lock(mutex_);
    state_.sink = ClosedSink{};
  }
  void count_failure() {
    std::lock_guard lock(mutex_);
    ++state_.counters.frames_failed;
  }

  const CaptureOptions options_;
  // Only a reference: the clock must outlive the session.
  rt::Clock& clock_;
  mutable std::mutex mutex_;
  CaptureState state_;
  // Atomic, because the loop reads it without taking mutex_.
  std::atomic<bool> halt_{false};
  std::atomic<bool> ended_{false};
  WakeFd wake_;
  std::condition_variable_any repeat_wait_;
  rt::NamedThread thread_;
  rt::NamedThread repeat_;
};

// The display connection is opened, used and closed on this thread alone. Each way out before the
// loop sets the promise exactly once, as start() waits for it.
void CaptureHandle::Session::run(const std::optional<MonitorEntry>& monitor,
                                 std::promise<Result<void>>& started) {
  if (options_.lower_priority) {
    lower_current_thread();
  }
  auto display = x11::XDisplay::open();
  if (!display) {
    started.set_value(fail(display.error().context("capture")));
    return;
  }
  std::unique_ptr<x11::WindowSource> window;
  XWindowAttributes root{};
  // The root's visual and depth are needed to read a monitor, which is an area of the root window.
  XGetWindowAttributes(*display, display->root(), &root);
  if (!monitor) {
    auto opened = x11::WindowSource::open(*display, static_cast<Window>(options_.source_handle));
    if (!opened) {
      started.set_value(fail(std::move(opened.error())));
      return;
    }
    window = std::move(*opened);
    // Brings the destroy, unmap, map and configure events that the loop below handles.
    XSelectInput(*display, window->window(), StructureNotifyMask);
  }
  // Damage tells when a window's content changed; monitors are read at every interval.
  int damage_event = 0;
  int damage_error = 0;
  Damage damage = None;
  if (window && XDamageQueryExtension(*display, &damage_event, &damage_error)) {
    // This level reports once when the damage goes from empty to non-empty, then stays silent
    // until it is subtracted.
    damage = XDamageCreate(*display, window->window(), XDamageReportNonEmpty);
  }
  x11::ImageGrabber grabber(*display);
  // Makes the server process the requests above before start() returns, so a change made right
  // afterwards is noticed.
  XSync(*display, False);
  started.set_value({});

  // True at first, so that a window that never changes still gives one picture.
  bool dirty = true;
  bool shown = true;
  bool closed = false;
  auto next_read = clock_.now();
  while (!halt_ && !closed) {
    const auto now = clock_.now();
    const bool due = shown && (dirty || damage == None);
    // When nothing is due, events and wakes still end the wait early; 100 ms is only its upper
    // bound.
    auto wait =
        due ? std::max(next_read - now, decltype(now - now){}) : std::chrono::steady_clock::duration(100ms);
    pollfd waits[] = {{ConnectionNumber(display->get()), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    // Events that Xlib has already queued no longer make the socket readable, so poll would sleep
    // past them.
    if (XPending(*display) == 0) {
      // Rounded up: a rest of 0.4 ms cut down to 0 would make the loop spin until the time came.
      poll(waits, 2, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    }
    wake_.drain();
    while (XPending(*display) > 0) {
      XEvent event{};
      XNextEvent(*display, &event);
      if (event.type == DestroyNotify) {
        closed = true;
      } else if (event.type == UnmapNotify) {
        // A hidden window pauses the capture but does not end it.
        shown = false;
      } else if (event.type == MapNotify) {
        shown = true;
        dirty = true;
        if (window) {
          window->resized(0, 0);
        }
      } else if (event.type == ConfigureNotify && window) {
        window->resized(static_cast<unsigned>(event.xconfigure.width),
                        static_cast<unsigned>(event.xconfigure.height));
        dirty = true;
      } else if (damage != None && event.type == damage_event + XDamageNotify) {
        dirty = true;
      }
    }
    // Checked again after the wait, which an event or a wake can end early. A change that comes
    // too soon stays noted in dirty.
    if (closed || halt_ || !shown || !(dirty || damage == None) || clock_.now() < next_read) {
      continue;
    }
    if (damage != None) {
      x11::ErrorTrap trap(*display);
      // Cleared before the read: what is drawn during the read then raises a new event. Cleared
      // afterwards, such a change would be lost. The trap is for a window that has just gone.
      XDamageSubtract(*display, damage, None, None);
    }
    dirty = false;
    // Counted from the start of the read, so the read's own duration does not stretch the period.
    next_read = clock_.now() + interval();
    const auto read_start = std::chrono::steady_clock::now();
    auto pixels = window ? window->grab(grabber)
                         : grabber.grab(display->root(), root.visual, root.depth, monitor->x, monitor->y,
                                        monitor->width, monitor->height);
    const auto read_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - read_start);
    if (!pixels) {
      if (window && !x11::window_exists(*display, window->window())) {
        closed = true;  // the window went between two events
      } else {
        count_failure();
      }
      continue;
    }
    if (options_.cursor) {
      // Drawn into the picture just read, before deliver() takes the lock.
      draw_cursor_over(*display, window.get(), monitor, *pixels);
    }
    const FrameOutcome outcome = deliver(*pixels, static_cast<std::uint64_t>(read_us.count()));
    if (outcome == FrameOutcome::closed) {
      break;
    }
    // Content refused by pacing is read again at the next interval, so the last change is not lost.
    dirty = outcome == FrameOutcome::not_due;
  }
  if (closed) {
    close_sink();
  }
  if (damage != None) {
    // The damage object goes with its window, so destroying it after the window has closed can
    // raise an X error.
    x11::ErrorTrap trap(*display);
    XDamageDestroy(*display, damage);
  }
}

void CaptureHandle::Session::run_repeat(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    // The predicate is never true, so the wait lasts its full 125 ms unless a stop is requested.
    // The lock is released meanwhile, which lets frames through.
    repeat_wait_.wait_for(lock, stop, 125ms, [] { return false; });
    // The first refusal ends the repeating for the rest of the session.
    if (stop.stop_requested() || !repeat_kept_frame(state_, clock_.now())) {
      return;
    }
  }
}

// These members are defined here because unique_ptr needs the complete Session to destroy it.
// Assigning over a handle stops the capture it held.
CaptureHandle::CaptureHandle(std::unique_ptr<Session> session) : session_(std::move(session)) {}
CaptureHandle::CaptureHandle(CaptureHandle&&) noexcept = default;
CaptureHandle& CaptureHandle::operator=(CaptureHandle&&) noexcept = default;
CaptureHandle::~CaptureHandle() = default;

// A moved-from handle has no session: setters do nothing, finished() is true and the counters are
// zero.
void CaptureHandle::set_max_height(std::uint32_t max_height) {
  if (session_) {
    session_->set_max_height(max_height);
  }
}
void CaptureHandle::set_fps(std::uint32_t fps) {
  if (session_) {
    session_->set_fps(fps);
  }
}
bool CaptureHandle::finished() const {
  return session_ == nullptr || session_->finished();
}
CaptureCounters CaptureHandle::counters() const {
  return session_ ? session_->counters() : CaptureCounters{};
}

Result<CaptureHandle> spawn_capture(const CaptureOptions& options, FrameSink sink, rt::Clock& clock) {
  auto session = std::make_unique<CaptureHandle::Session>(options, std::move(sink), clock);
  // On failure the session is destroyed on return; start() has already joined its thread.
  if (auto started = session->start(); !started) {
    return fail(std::move(started.error()));
  }
  return CaptureHandle(std::move(session));
}

Result<CaptureHandle> start_window_capture(const CaptureOptions& options, FramesSink on_frame,
                                           rt::Clock& clock) {
  return spawn_capture(options, FrameSink(std::move(on_frame)), clock);
}

}  // namespace brelk::capture
