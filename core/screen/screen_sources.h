#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/records/screen_share.h"
#include "base/runtime/clock.h"
#include "core/screen/capture_source.h"
#include "core/screen/source_thumbs.h"

namespace brelk::screen {

// The screen picker's memory for one run of the program: the sources each kind last listed and the
// thumbnails of the last minute. Its calls grab pictures and wait for the display server: run them on
// blocking workers.
class ScreenSources {
 public:
  static constexpr std::uint32_t kThumbWidth = 480;

  ScreenSources(capture::CapturePlatform& platform, rt::Clock& clock)
      : platform_(platform), clock_(clock), thumbs_(clock) {}

  // Lists the sources of a kind, remembers them for `thumb`, and gives one picker record per source:
  // the source, its thumbnail (cached, else grabbed when `thumbs`, else none) and whether it is one of
  // `live_ids`.
  std::vector<records::PickerSource> collect(bool window, const std::vector<std::uint64_t>& live_ids,
                                             bool thumbs);

  // The thumbnail of a listed source: cached, else grabbed; null when none or the source is not listed.
  std::optional<std::string> thumb(bool window, std::uint64_t id);

  // The thumbnail text of a source, grabbed now and cached.
  std::optional<std::string> make_thumb(const CaptureSource& source);

  const ThumbCache& cache() const { return thumbs_; }

 private:
  std::optional<CaptureSource> listed(bool window, std::uint64_t id) const;

  capture::CapturePlatform& platform_;
  rt::Clock& clock_;
  ThumbCache thumbs_;
  mutable std::mutex listed_mutex_;
  std::map<std::pair<bool, std::uint64_t>, CaptureSource> listed_;
};

}  // namespace brelk::screen
