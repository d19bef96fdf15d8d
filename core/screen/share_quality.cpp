/*
 * Recomputes a running share's encodings for a new height limit and frame rate, and stores the new
 * settings only once the track has accepted them. The share's lock is held throughout, so the
 * track, the options, the feed and the capture change as one step for others who take that lock.
 */
#include "core/screen/share_quality.h"

#include <algorithm>

#include "base/error/codes.h"

namespace brelk::screen {

namespace {

std::uint32_t even_side(std::uint64_t side) {
  return static_cast<std::uint32_t>(side < 3 ? 2 : side) & ~std::uint32_t{1};
}

// With three encodings "q", "h" and the rest map to 0, 1 and 2; with two, "h" is the lower one at
// 0. A count of zero never gets here, because the caller loops over the encodings.
std::size_t ladder_index(const std::string& rid, std::size_t count) {
  if (rid == "q") {
    return 0;
  }
  if (rid == "h") {
    return count < 2 ? 0 : count - 2;
  }
  return count - 1;
}

}  // namespace

Result<void> change_share_quality(ShareEntry& share, std::uint32_t max_height, std::uint32_t fps) {
  fps = std::clamp<std::uint32_t>(fps, 1, 120);
  std::lock_guard lock(share.mutex);
  if (!share.track) {
    return fail(codes::share_not_ready.make());
  }
  // Worked on as a copy, so that a refusal leaves the share's own options as they were.
  ShareOptions options = share.options;
  options.fps = fps;
  options.max_height = max_height;

  const auto captured = share.feed->capture_size();
  std::uint64_t width = captured.width;
  std::uint64_t height = captured.height;
  // Only shrinks: 2560 × 1440 limited to 720 becomes 1280 × 720, and a smaller capture keeps its
  // size.
  if (max_height != 0 && height > max_height) {
    width = std::uint64_t{max_height} * width / height;
    height = max_height;
  }
  const std::uint32_t w = even_side(width);
  const std::uint32_t h = even_side(height);

  auto encodings = share.track->encodings();
  const std::size_t count = encodings.size();
  const auto ladder = screen_share_ladder(w, h, options, count);
  for (auto& encoding : encodings) {
    const std::size_t index = ladder_index(encoding.rid, count);
    // The ladder has at most three rungs, so with more encodings an index can lie past its end;
    // that encoding stays unchanged.
    if (index >= ladder.size()) {
      continue;
    }
    const auto& layer = ladder[index];
    encoding.max_bitrate = static_cast<int>(layer.max_bitrate);
    encoding.max_framerate = layer.max_framerate;
    // Relative to the limited width, not the captured one: at 1920 a rung of 640 gives 3.0 and one
    // of 1280 gives 1.5.
    encoding.scale_resolution_down_by = std::max(1.0, static_cast<double>(w) / layer.width);
  }
  if (auto applied = share.track->set_encodings(encodings); !applied) {
    return fail(codes::share_quality_failed.make(applied.error().chain_text()));
  }
  share.options = options;
  share.feed->set_max_height(max_height);
  share.feed->set_fps(fps);
  if (share.capture) {
    capture::set_capture_max_height(*share.capture, max_height);
    capture::set_capture_fps(*share.capture, fps);
  }
  return {};
}

}  // namespace brelk::screen
