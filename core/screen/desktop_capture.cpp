/*
 * Runs the polling loop that feeds a screen share, and handles the results of share and thumbnail
 * captures. The loop picks a source, starts the capturer with a callback and then asks for one
 * frame per period. Each result reaches the feed through that callback, which keeps the time of
 * the last good frame in a state local to the loop's function. The feed in turn sets the pace, as
 * its frame interval is read again on every turn.
 */
#include "core/screen/desktop_capture.h"

#include <algorithm>

#include "base/log/log.h"
#include "base/runtime/thread_sleep.h"
#include "platform/capture/jpeg.h"

namespace brelk::screen {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::screen";
constexpr auto kFailedAfter = std::chrono::seconds(10);
constexpr std::uint8_t kThumbQuality = 70;

// A wanted id that is not listed gives nullopt rather than the first source, so the caller then
// selects nothing. With sources 5 and 7, no wish gives 5, a wish for 7 gives 7 and a wish for 9
// gives none.
std::optional<std::uint64_t> chosen_source(const std::vector<capture::DesktopSource>& sources,
                                           std::optional<std::uint64_t> wanted) {
  if (!wanted) {
    return sources.empty() ? std::nullopt : std::optional(sources.front().id);
  }
  const bool listed = std::ranges::any_of(
      sources, [&](const capture::DesktopSource& source) { return source.id == *wanted; });
  return listed ? wanted : std::nullopt;
}

}  // namespace

void on_desktop_capture_result(DesktopCaptureState& state, capture::DesktopCaptureResult result,
                               const capture::BgraView& frame) {
  const auto now = state.clock.now();
  if (result == capture::DesktopCaptureResult::success) {
    state.last_frame = now;
    state.feed->feed_desktop_frame(frame);
    return;
  }
  const bool permanent = result == capture::DesktopCaptureResult::error_permanent;
  // Needs an earlier good frame, so temporary errors before the first picture never count as
  // silence. The limit is inclusive: 9,999 ms after a good frame is still tolerated, 10,000 ms is
  // not.
  const bool silent_too_long = state.last_frame && now - *state.last_frame >= kFailedAfter;
  state.feed->count_failed_capture(permanent || silent_too_long);
  LOG_DEBUG("capture: {}", permanent ? "Permanent" : "Temporary");
}

void on_thumbnail_capture_result(ThumbnailCaptureState& state, capture::DesktopCaptureResult result,
                                 const capture::BgraView& frame) {
  if (result != capture::DesktopCaptureResult::success) {
    return;
  }
  // Encoding happens before the lock is taken, so a reader of the slot never waits for it.
  auto jpeg = capture::argb_to_jpeg(frame, state.max_width, kThumbQuality);
  std::lock_guard lock(state.slot->mutex);
  state.slot->jpeg = jpeg ? std::optional(std::move(jpeg->jpeg)) : std::nullopt;
}

void run_desktop_capturer(std::stop_token stop, const ShareOptions& options, std::shared_ptr<ShareFeed> feed,
                          capture::CapturePlatform& platform, rt::Clock& clock) {
  auto made = platform.desktop_capturer(
      options.window ? capture::DesktopKind::window : capture::DesktopKind::screen, options.cursor);
  if (!made) {
    LOG_ERROR("desktop capturer unavailable");
    LOG_DEBUG("desktop capturer: {}", made.error().chain_text());
    feed->capture_ended();  // the start waiting for a first picture gives up now
    return;
  }
  capture::DesktopCapturer& capturer = **made;
  const auto source = chosen_source(capturer.sources(), options.source_id);
  std::uint32_t rate = options.fps;
  capturer.set_max_frame_rate(rate);
  if (source) {
    capturer.select_source(*source);
  }
  // The callback holds a reference to this local, so the state has to stay alive for as long as
  // frames are requested.
  DesktopCaptureState state{.feed = feed, .clock = clock, .last_frame = std::nullopt};
  capturer.start([&state](capture::DesktopCaptureResult result, const capture::BgraView& frame) {
    on_desktop_capture_result(state, result, frame);
  });

  rt::ThreadSleeper sleeper(clock);
  auto base = clock.now();
  // The stop request is looked at once per turn; one that comes during the sleep takes effect when
  // the sleep ends.
  while (!stop.stop_requested()) {
    // The feed's interval is in units of 10/9 µs: 30,000 at 30 fps becomes 33,333 µs below, 15,000
    // at 60 fps becomes 16,666 µs.
    const std::uint64_t interval = feed->frame_interval();
    if (const std::uint32_t wanted = ShareFeed::fps_of_interval(interval); wanted != rate) {
      rate = wanted;
      capturer.set_max_frame_rate(rate);
    }
    capturer.capture_frame();
    // From the previous call's time, so the period does not stretch by the call's own length; a late turn
    // starts the next one at once and is not caught up.
    const auto next = base + std::chrono::microseconds(interval * 10 / 9);
    if (const auto now = clock.now(); now < next) {
      sleeper.sleep_until(next);
      base = next;
    } else {
      // Restarting from now drops the missed time. If a call begun at 33,333 µs returns at 83,333,
      // past the 66,666 that was due, the next begins at 83,333 and the one after it at 116,666.
      base = now;
    }
  }
}

}  // namespace brelk::screen
