/*
 * Starts and stops one screen share. Starting picks a source, begins a capture that fills the
 * share's feed, waits for the first picture and only then publishes, because the encodings depend
 * on that picture's size. A source the capture session refuses is polled by a desktop capturer
 * thread instead; otherwise a keep-alive thread repeats the last picture. Stopping goes the other
 * way: the producers end first, then the feed lets go of the track, then the track is unpublished.
 * Blocking steps run on the blocking pool, so the coroutines do not hold up a runtime worker.
 */
#include "core/screen/screen_share.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <system_error>

#include "base/error/codes.h"
#include "base/log/log.h"
#include "core/screen/desktop_capture.h"

namespace brelk::screen {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::screen";
constexpr auto kKeepAliveStep = std::chrono::milliseconds(125);

// The capture's source: the window asked for (the first listed when none was), or the monitor asked for
// (the primary, else monitor 1, when none was).
Result<capture::CaptureOptions> capture_options(capture::CapturePlatform& platform,
                                                const ShareOptions& options) {
  capture::CaptureOptions out;
  out.fps = options.fps;
  out.max_height = options.max_height;
  out.cursor = true;
  if (options.window) {
    out.source_kind = capture::SourceKind::window;
    // A given id is used as it stands, without asking the platform for its list, so a source that
    // has since gone is not noticed here.
    if (options.source_id) {
      out.source_handle = *options.source_id;
      return out;
    }
    auto windows = platform.windows();
    if (!windows) {
      return fail(std::move(windows.error()));
    }
    // Checked before front(), which is undefined on an empty vector.
    if (windows->empty()) {
      return fail("no window to share");
    }
    out.source_handle = windows->front().id;
    return out;
  }
  out.source_kind = capture::SourceKind::monitor;
  if (options.source_id) {
    out.source_handle = *options.source_id;
    return out;
  }
  auto monitors = platform.monitors();
  if (!monitors) {
    return fail(std::move(monitors.error()));
  }
  // Monitors are addressed by their index, not by a position in the list: with monitors 1 and 2
  // where 2 is primary, this gives 2. An empty list is no error and gives 1.
  auto primary = std::find_if(monitors->begin(), monitors->end(), [](const auto& m) { return m.primary; });
  out.source_handle = primary == monitors->end() ? 1 : primary->index;
  return out;
}

// Re-sends the last picture of a still source so the encoder keeps sending.
void run_share_keepalive(std::stop_token stop, std::shared_ptr<ShareFeed> feed) {
  // Mutex and condition are local and nothing notifies them; they exist so that the wait can be
  // cut short by the stop token. A plain sleep would delay the join by up to a whole step.
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  while (!stop.stop_requested()) {
    // Wakes early only to stop.
    if (wake.wait_for(lock, stop, kKeepAliveStep, [&stop] { return stop.stop_requested(); })) {
      return;
    }
    feed->repeat_last_frame();
  }
}

}  // namespace

ShareOptions share_options(std::optional<std::uint64_t> source_id, bool window,
                           std::optional<std::uint32_t> fps, std::optional<std::string> title,
                           std::optional<std::uint32_t> max_height, std::optional<bool> text,
                           std::optional<bool> audio) {
  return ShareOptions{.source_id = source_id,
                      .window = window,
                      .title = title.value_or(window ? "window" : "screen"),
                      .fps = capture::clamp_fps(fps.value_or(30)),
                      .max_height = max_height.value_or(0),
                      .text = text.value_or(true),
                      .audio = audio.value_or(false)};
}

rt::Task<Result<std::shared_ptr<ShareEntry>>> start_screen_share(std::shared_ptr<mediaroom::MediaRoom> room,
                                                                 ShareServices services,
                                                                 ShareOptions options) {
  auto share = std::make_shared<ShareEntry>();
  share->options = options;
  share->backend = "x11";
  // This is the address of the pool the reference names, not of the local `services`, so it stays
  // valid after this coroutine ends. The pool must outlive the share, as stop_screen_capture runs
  // on it.
  share->blocking = &services.blocking;
  share->feed = std::make_shared<ShareFeed>(services.clock, options.fps, options.max_height);

  auto start_capture = [&platform = services.platform, &clock = services.clock, options,
                        share]() -> Result<void> {
    auto chosen = capture_options(platform, options);
    if (!chosen) {
      return fail(std::move(chosen.error()));
    }
    // The callback holds the feed, not the share: the share owns the capture, so a callback owning
    // the share could keep both alive for good.
    auto handle = capture::start_window_capture(
        *chosen, [feed = share->feed](const capture::CaptureFrame& frame) { feed->deliver(frame); }, clock);
    if (handle) {
      std::lock_guard lock(share->mutex);
      share->capture = std::move(*handle);
      return {};
    }
    // What the capture session cannot capture (a window below the top level, say) is polled instead.
    LOG_WARN("WGC window capture failed, using libwebrtc: {}", handle.error().chain_text());
    // Creating a thread can throw; the exception is turned into a failed result like the other
    // start errors.
    try {
      // Thread arguments are copied unless wrapped, hence std::ref; the platform and clock must
      // therefore outlive this thread.
      share->screen = rt::NamedThread("brelk-screen", run_desktop_capturer, options, share->feed,
                                      std::ref(platform), std::ref(clock));
    } catch (const std::system_error& failure) {
      return fail(Error(failure.what()).context("screen thread"));
    }
    return {};
  };
  auto started = co_await rt::run_blocking(services.blocking, start_capture);
  // No cleanup is needed here: on failure neither a capture nor a thread was stored in the share.
  if (!started) {
    co_return fail(std::move(started.error()));
  }
  if (!share->screen.joinable()) {
    // The desktop capturer is polled at the frame rate and needs no keep-alive.
    share->keepalive = rt::NamedThread("brelk-screen-keepalive", run_share_keepalive, share->feed);
  }

  // Stops what started so far; the capture threads are joined off the runtime's workers.
  auto abandon = [&]() -> rt::Task<void> {
    auto drop = [share] {
      // Both threads are ended before the mutex is taken, so their joins do not block others who
      // need the share's lock.
      share->keepalive = {};
      share->screen = {};
      std::lock_guard lock(share->mutex);
      share->capture.reset();
      return true;
    };
    (void)co_await rt::run_blocking(services.blocking, drop);
  };

  auto wait_first = [feed = share->feed, limit = services.first_frame_limit] {
    return feed->wait_first_size(limit);
  };
  auto first = co_await rt::run_blocking(services.blocking, wait_first);
  // Empty when no picture came within first_frame_limit.
  if (!first) {
    co_await abandon();
    co_return fail(codes::capture_no_frames.make());
  }
  auto publish = [room, encodings = screen_share_encodings(first->width, first->height, options)] {
    return room->publish_video(encodings);
  };
  auto track = co_await rt::run_blocking(services.blocking, publish);
  if (!track) {
    co_await abandon();
    co_return fail(std::move(track.error()).context("publish screen"));
  }
  share->track = *track;
  share->sid = (*track)->sid();
  // The feed gets the track only once publishing has succeeded, so a failed publish leaves no
  // track to detach.
  share->feed->set_track(share->track);
  LOG_INFO("screen share {}: {}×{} at {} fps", share->sid, first->width, first->height, options.fps);
  co_return share;
}

rt::Task<void> stop_screen_capture(std::shared_ptr<ShareEntry> share,
                                   std::shared_ptr<mediaroom::MediaRoom> room) {
  share->tasks.abort_all();
  auto stop = [share, room] {
    share->keepalive = {};
    share->screen = {};
    std::optional<ShareSound> sound;
    {
      std::lock_guard lock(share->mutex);
      share->capture.reset();
      // Moving out of an optional leaves it engaged, so it is exchanged for nullopt: later readers
      // see no sound. The slow unpublish below then runs on the local copy, without the lock.
      sound = std::exchange(share->sound, std::nullopt);
    }
    if (sound) {
      // The capture feeds the sound track, so it is dropped before that track is unpublished.
      sound->capture.reset();
      if (sound->track) {
        (void)room->unpublish(sound->track->sid());
      }
    }
    // Detached before the unpublish below, so the feed no longer refers to a track that is being
    // withdrawn.
    share->feed->set_track(nullptr);
    share->feed->close_watches();
    if (share->track) {
      if (auto gone = room->unpublish(share->sid); !gone) {
        LOG_DEBUG("screen share {}: unpublish: {}", share->sid, gone.error().chain_text());
      }
    }
    return true;
  };
  (void)co_await rt::run_blocking(*share->blocking, stop);
  LOG_INFO("screen share {}: stopped", share->sid);
}

}  // namespace brelk::screen
