#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/runtime/clock.h"
#include "core/screen/capture_source.h"
#include "platform/capture/frame.h"

namespace brelk::screen {

// A still picture is usable unless it is (nearly) black: the mean of the blue, green and red bytes of a
// grid of at most 24 rows by 32 columns of samples is 3 or more.
bool usable_picture(const capture::BgraView& picture);

// The JPEG of a source at most `max_width` wide: the still picture first, one captured frame when that
// gives nothing usable (for a window through the desktop capturer, which gets three tries 50 ms apart);
// nothing for "portal" sources or when both fail.
std::optional<std::vector<std::uint8_t>> source_thumbnail(capture::CapturePlatform& platform,
                                                          rt::Clock& clock, const CaptureSource& source,
                                                          std::uint32_t max_width);

// "data:image/jpeg;base64," followed by the picture.
std::string thumbnail_text(const std::vector<std::uint8_t>& jpeg);

// Thumbnails made in the last minute, failures included, so the picker does not grab a source again.
// Bounded: past its capacity it forgets expired entries first, then the oldest.
class ThumbCache {
 public:
  static constexpr auto kFresh = std::chrono::seconds(60);
  static constexpr std::size_t kCapacity = 512;

  explicit ThumbCache(rt::Clock& clock) : clock_(clock) {}

  // Absent: not cached (never, or 60 s old or more); present: the stored thumbnail or its failure.
  std::optional<std::optional<std::string>> cached(bool window, std::uint64_t id) const;
  void store(bool window, std::uint64_t id, std::optional<std::string> thumb);
  std::size_t size() const;

 private:
  struct Entry {
    rt::Clock::TimePoint stored;
    std::optional<std::string> thumb;
  };
  using Key = std::pair<bool, std::uint64_t>;
  void trim();

  rt::Clock& clock_;
  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;
};

}  // namespace brelk::screen
