/*
 * Turns a capture source into a small JPEG and remembers outcomes for a minute. source_thumbnail
 * first asks the platform for a still picture; when that is missing, nearly black or cannot be
 * encoded, it falls back to a captured frame, by a route that differs for windows and monitors.
 * ThumbCache stands apart from that path: whoever uses it looks a source up and stores the
 * resulting text or failure. One mutex guards its map, and the public methods that read or change
 * the map take it.
 */
#include "core/screen/source_thumbs.h"

#include <algorithm>

#include "base/runtime/thread_sleep.h"
#include "base/text/base64.h"
#include "core/screen/desktop_capture.h"
#include "platform/capture/jpeg.h"

namespace brelk::screen {

namespace {

constexpr std::uint8_t kThumbQuality = 70;
constexpr auto kGrabLimit = std::chrono::milliseconds(3000);
constexpr int kDesktopAttempts = 3;
constexpr auto kDesktopRetry = std::chrono::milliseconds(50);

std::optional<std::vector<std::uint8_t>> encode(const capture::Thumbnail& picture, std::uint32_t max_width) {
  if (!usable_picture(picture.view())) {
    return std::nullopt;
  }
  auto jpeg = capture::argb_to_jpeg(picture.view(), max_width, kThumbQuality);
  if (!jpeg) {
    return std::nullopt;
  }
  return std::move(jpeg->jpeg);
}

std::optional<capture::Thumbnail> still_picture(capture::CapturePlatform& platform,
                                                const CaptureSource& source) {
  if (source.window) {
    return platform.window_picture(source.id);
  }
  // A monitor source carries the index of its entry, but the picture is requested by device name,
  // so the current list has to translate one into the other. An index that is not in the list
  // gives nothing.
  auto monitors = platform.monitors();
  if (!monitors) {
    return std::nullopt;
  }
  auto monitor = std::ranges::find(*monitors, source.id, &capture::MonitorEntry::index);
  if (monitor == monitors->end()) {
    return std::nullopt;
  }
  return platform.monitor_picture(monitor->device_name);
}

// One frame of the source through a desktop capturer of its kind, without the cursor.
std::optional<std::vector<std::uint8_t>> desktop_frame_jpeg(capture::CapturePlatform& platform,
                                                            rt::Clock& clock, const CaptureSource& source,
                                                            std::uint32_t max_width) {
  auto capturer = platform.desktop_capturer(
      source.window ? capture::DesktopKind::window : capture::DesktopKind::screen, false);
  if (!capturer) {
    return std::nullopt;
  }
  const auto sources = (*capturer)->sources();
  if (std::ranges::find(sources, source.id, &capture::DesktopSource::id) == sources.end()) {
    return std::nullopt;
  }
  (*capturer)->select_source(source.id);
  ThumbnailCaptureState state{.slot = std::make_shared<ThumbnailSlot>(), .max_width = max_width};
  (*capturer)->start([&state](capture::DesktopCaptureResult result, const capture::BgraView& frame) {
    on_thumbnail_capture_result(state, result, frame);
  });
  rt::ThreadSleeper sleeper(clock);
  for (int attempt = 0; attempt < kDesktopAttempts; ++attempt) {
    (*capturer)->capture_frame();
    {
      std::lock_guard lock(state.slot->mutex);
      if (state.slot->jpeg) {
        break;
      }
    }
    // The inner scope has released the slot's mutex by now, so the slot is not locked during the
    // wait. The sleep follows the last attempt too, which leaves a late frame 50 ms to arrive;
    // without a frame the loop waits about 150 ms in total.
    sleeper.sleep_until(clock.now() + kDesktopRetry);
  }
  std::lock_guard lock(state.slot->mutex);
  return std::move(state.slot->jpeg);
}

}  // namespace

bool usable_picture(const capture::BgraView& picture) {
  if (picture.width == 0 || picture.height == 0) {
    return false;
  }
  // The steps spread the samples over the picture: 1920 by 1080 gives 1080 / 24 = 45 and 1920 / 32
  // = 60, so 24 rows of 32 samples. The floor of 1 matters for small pictures, where a step of 0
  // would keep the loops from ending.
  const std::uint32_t row_step = std::max<std::uint32_t>(picture.height / 24, 1);
  const std::uint32_t column_step = std::max<std::uint32_t>(picture.width / 32, 1);
  std::uint64_t sum = 0;
  std::uint64_t count = 0;
  for (std::uint64_t row = 0; row < picture.height; row += row_step) {
    for (std::uint64_t column = 0; column < picture.width; column += column_step) {
      const std::uint64_t offset = row * picture.stride + column * 4;
      // Samples past the end of a short buffer are skipped. Checking up to offset + 2 is enough
      // because the fourth byte of a pixel is not read.
      if (offset + 2 < picture.data.size()) {
        sum += std::uint64_t{picture.data[offset]} + picture.data[offset + 1] + picture.data[offset + 2];
        count += 3;
      }
    }
  }
  // Integer division rounds down, so a mean of 2.9 counts as 2 and fails. A count of 0 is tested
  // first to avoid dividing by zero.
  return count != 0 && sum / count >= 3;
}

std::optional<std::vector<std::uint8_t>> source_thumbnail(capture::CapturePlatform& platform,
                                                          rt::Clock& clock, const CaptureSource& source,
                                                          std::uint32_t max_width) {
  if (source.backend == kPortalBackend) {
    return std::nullopt;
  }
  if (auto still = still_picture(platform, source)) {
    if (auto jpeg = encode(*still, max_width)) {
      return jpeg;
    }
  }
  // Screens come from the monitor list, which the capture session grabs; windows go to the desktop
  // capturer, which reads a window that paints itself black in its off-screen copy as the server shows it.
  if (source.window) {
    return desktop_frame_jpeg(platform, clock, source, max_width);
  }
  auto frame = platform.first_frame(capture::SourceKind::monitor, source.id, kGrabLimit);
  if (!frame) {
    return std::nullopt;
  }
  // This frame does not go through usable_picture, so a screen that really is black still gets a
  // thumbnail.
  auto jpeg = capture::argb_to_jpeg(frame->view(), max_width, kThumbQuality);
  if (!jpeg) {
    return std::nullopt;
  }
  return std::move(jpeg->jpeg);
}

std::string thumbnail_text(const std::vector<std::uint8_t>& jpeg) {
  return "data:image/jpeg;base64," + base64::encode_padded(jpeg);
}

std::optional<std::optional<std::string>> ThumbCache::cached(bool window, std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find({window, id});
  if (found == entries_.end()) {
    return std::nullopt;
  }
  const auto now = clock_.now();
  // A store time later than now has no age: fresh.
  if (now > found->second.stored &&
      std::chrono::duration_cast<std::chrono::seconds>(now - found->second.stored) >= kFresh) {
    return std::nullopt;
  }
  // A stored failure returns as a present outer optional around an empty inner one, which keeps it
  // distinct from the misses above.
  return found->second.thumb;
}

void ThumbCache::store(bool window, std::uint64_t id, std::optional<std::string> thumb) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(Key{window, id}, Entry{clock_.now(), std::move(thumb)});
  trim();
}

std::size_t ThumbCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Expects the caller to hold mutex_, which is not recursive. Expired entries stay in the map, and
// in size(), until a store pushes it past kCapacity.
void ThumbCache::trim() {
  if (entries_.size() <= kCapacity) {
    return;
  }
  const auto now = clock_.now();
  std::erase_if(entries_, [&](const auto& entry) { return now - entry.second.stored >= kFresh; });
  while (entries_.size() > kCapacity) {
    entries_.erase(std::ranges::min_element(entries_, {}, [](const auto& e) { return e.second.stored; }));
  }
}

}  // namespace brelk::screen
