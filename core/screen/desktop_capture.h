#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "base/runtime/clock.h"
#include "core/screen/share_feed.h"
#include "core/screen/share_ladder.h"
#include "platform/capture/capture_platform.h"
#include "platform/capture/desktop_capturer.h"

namespace brelk::screen {

// What the capture callback of a share's desktop capturer keeps between calls.
struct DesktopCaptureState {
  std::shared_ptr<ShareFeed> feed;
  rt::Clock& clock;
  std::optional<rt::Clock::TimePoint> last_frame;  // of the last good frame; none before the first
};

// Frames go to the feed, which paces them; failed calls are counted, and the capture is marked failed at
// a permanent error or once 10 s have passed since the last good frame.
void on_desktop_capture_result(DesktopCaptureState& state, capture::DesktopCaptureResult result,
                               const capture::BgraView& frame);

// Where a thumbnail grab's capture callback leaves its JPEG; the waiting side reads it under the lock.
struct ThumbnailSlot {
  std::mutex mutex;
  std::optional<std::vector<std::uint8_t>> jpeg;
};

struct ThumbnailCaptureState {
  std::shared_ptr<ThumbnailSlot> slot;
  std::uint32_t max_width = 0;
};

// A captured frame replaces the slot's JPEG with its own, or empties the slot when it cannot be encoded;
// a failed capture leaves the slot as it was.
void on_thumbnail_capture_result(ThumbnailCaptureState& state, capture::DesktopCaptureResult result,
                                 const capture::BgraView& frame);

// The body of a share's "brelk-screen" thread: polls a desktop capturer of the share's kind once per
// frame period of the feed (which may change while it runs) until `stop`. The source is the one with the
// share's id, else the first listed. Without a capturer it ends at once and tells the feed the capture
// ended.
void run_desktop_capturer(std::stop_token stop, const ShareOptions& options, std::shared_ptr<ShareFeed> feed,
                          capture::CapturePlatform& platform, rt::Clock& clock);

}  // namespace brelk::screen
