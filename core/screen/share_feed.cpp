/*
 * Takes captured pictures to a share's video track and to the user's own watches. `deliver` packs
 * a picture as I420 and `send` stamps, pushes and remembers it; `repeat_last_frame` pushes the
 * remembered one again when the source is still. The first size wakes a start blocked in
 * `wait_first_size`, and until `set_track` has run pictures are only remembered. Pacing, first
 * size, conversion and delivery have separate mutexes, so a slow conversion does not hold up the
 * keep-alive.
 */
#include "core/screen/share_feed.h"

#include <algorithm>

namespace brelk::screen {

namespace {

constexpr std::uint64_t kIntervalUnits = 900'000;
constexpr std::int64_t kRepeatAfterUs = 250'000;

// Packs the even-sized top-left part of the planes; none when the planes do not hold it.
std::optional<mediaroom::VideoFrame> pack_i420(const capture::I420View& planes) {
  if (planes.width < 2 || planes.height < 2 || !capture::check_i420(planes)) {
    return std::nullopt;
  }
  // Chroma planes have half the size each way, so an odd last column or row is cut: 1281x721
  // becomes 1280x720.
  const std::uint32_t width = planes.width & ~std::uint32_t{1};
  const std::uint32_t height = planes.height & ~std::uint32_t{1};
  mediaroom::VideoFrame frame{.width = static_cast<int>(width), .height = static_cast<int>(height)};
  frame.i420.resize(mediaroom::VideoFrame::i420_size(frame.width, frame.height));
  std::uint8_t* out = frame.i420.data();
  // Copies row by row to leave out the stride's padding. `out` is captured by reference and moves
  // on, so the order of the calls puts Y, U and V one behind the other.
  auto copy_plane = [&out](std::span<const std::uint8_t> plane, std::uint32_t stride, std::uint32_t row_bytes,
                           std::uint32_t rows) {
    for (std::uint32_t row = 0; row < rows; ++row) {
      std::copy_n(plane.data() + std::size_t{row} * stride, row_bytes, out);
      out += row_bytes;
    }
  };
  copy_plane(planes.y, planes.stride_y, width, height);
  copy_plane(planes.u, planes.stride_u, width / 2, height / 2);
  copy_plane(planes.v, planes.stride_v, width / 2, height / 2);
  return frame;
}

std::uint64_t sampled_luma_x10(const mediaroom::VideoFrame& frame) {
  const std::size_t n = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  // Large pictures are sampled: 1920x1080 has 2073600 luma bytes, so the step is 506. The result
  // is about ten times the mean, which keeps one decimal in an integer.
  const std::size_t step = std::max<std::size_t>(1, n / 4096);
  std::uint64_t sum = 0;
  for (std::size_t at = 0; at < n; at += step) {
    sum += frame.i420[at];
  }
  return sum * 10 / std::max<std::size_t>(1, n / step);
}

}  // namespace

void LatestFrames::put(const mediaroom::VideoFrame& frame) {
  {
    std::lock_guard lock(mutex_);
    // An unread picture is overwritten, so a slow watch skips to the newest one and no queue
    // builds up.
    frame_ = frame;
  }
  changed_.notify_all();
}

void LatestFrames::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::optional<mediaroom::VideoFrame> LatestFrames::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Closing ends the wait early, but a picture still held is handed out first; `ended` turns true
  // only once it is taken.
  changed_.wait_for(lock, timeout, [&] { return closed_ || frame_.has_value(); });
  return std::exchange(frame_, std::nullopt);
}

bool LatestFrames::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool LatestFrames::ended() const {
  std::lock_guard lock(mutex_);
  return closed_ && !frame_;
}

std::optional<mediaroom::VideoFrame> LatestFrames::try_next() {
  std::lock_guard lock(mutex_);
  return std::exchange(frame_, std::nullopt);
}

ShareFeed::ShareFeed(rt::Clock& clock, std::uint32_t fps, std::uint32_t max_height)
    : clock_(clock),
      started_at_(clock.now()),
      frame_interval_(kIntervalUnits / std::clamp<std::uint32_t>(fps, 1, 120)),
      max_height_(max_height) {}

void ShareFeed::set_fps(std::uint32_t fps) {
  // The clamp also keeps zero out of the division: 0 counts as 1 fps, and 500 as 120, an interval
  // of 7500.
  frame_interval_.store(kIntervalUnits / std::clamp<std::uint32_t>(fps, 1, 120));
}

std::uint32_t ShareFeed::fps() const {
  return fps_of_interval(frame_interval_.load());
}

std::uint32_t ShareFeed::fps_of_interval(std::uint64_t interval) {
  return interval > kIntervalUnits
             ? 0
             : static_cast<std::uint32_t>(kIntervalUnits / std::max<std::uint64_t>(interval, 1));
}

std::int64_t ShareFeed::micros_now() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(clock_.now() - started_at_).count();
}

void ShareFeed::note_first_size(FrameSize size) {
  {
    std::lock_guard lock(first_mutex_);
    // Only the first size is kept; later changes of the picture's size do not reach a waiting
    // start.
    if (first_size_) {
      return;
    }
    first_size_ = size;
  }
  first_changed_.notify_all();
}

void ShareFeed::capture_ended() {
  {
    std::lock_guard lock(first_mutex_);
    ended_ = true;
  }
  first_changed_.notify_all();
}

std::optional<FrameSize> ShareFeed::wait_first_size(std::chrono::milliseconds limit) {
  std::unique_lock lock(first_mutex_);
  first_changed_.wait_for(lock, limit, [&] { return ended_ || first_size_.has_value(); });
  // A size noted before the capture ended is still returned, even though `ended_` is set.
  return first_size_;
}

void ShareFeed::set_track(std::shared_ptr<mediaroom::LocalVideoTrack> track) {
  std::lock_guard lock(delivery_mutex_);
  track_ = std::move(track);
}

void ShareFeed::deliver(const capture::CaptureFrame& frame) {
  const auto accepted = clock_.now();
  std::optional<mediaroom::VideoFrame> packed;
  if (const auto* i420 = std::get_if<capture::I420Frame>(&frame)) {
    capture_width_.store(i420->source_width);
    capture_height_.store(i420->source_height);
    if (i420->planes.width < 2 || i420->planes.height < 2) {
      return;
    }
    // Rounded down to even as in `pack_i420`, so the start learns the size that is sent.
    note_first_size({i420->planes.width & ~1U, i420->planes.height & ~1U});
    packed = pack_i420(i420->planes);
  } else {
    const auto& pixels = std::get<capture::BgraFrame>(frame).pixels;
    capture_width_.store(pixels.width);
    capture_height_.store(pixels.height);
    // Held until the planes are packed: they are views, and `pack_i420` copies them before another
    // call can convert.
    std::lock_guard lock(convert_mutex_);
    // The converter refuses buffers smaller than their sizes claim; that frame counts as failed.
    auto converted = converter_.convert(pixels, std::nullopt, max_height_.load());
    if (converted) {
      note_first_size({converted->planes.width, converted->planes.height});
      packed = pack_i420(converted->planes);
    }
  }
  if (!packed) {
    counters_.frames_failed.fetch_add(1);
    return;
  }
  counters_.convert_us.fetch_add(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(clock_.now() - accepted).count()));
  send(std::move(*packed));
}

void ShareFeed::feed_desktop_frame(const capture::BgraView& pixels) {
  {
    std::lock_guard lock(pacing_mutex_);
    // Decided before the conversion, so a picture that comes too early costs none.
    if (!capture::pace_frame(pacer_, clock_.now(), fps())) {
      return;
    }
  }
  deliver(capture::BgraFrame{pixels});
}

void ShareFeed::count_failed_capture(bool capture_failed) {
  counters_.frames_failed.fetch_add(1);
  if (capture_failed) {
    counters_.capture_failed.store(true);
  }
}

void ShareFeed::send(mediaroom::VideoFrame frame) {
  std::lock_guard lock(delivery_mutex_);
  if (!track_) {
    // A still source may send nothing more: the keep-alive starts the track with this picture.
    last_frame_ = std::move(frame);
    // Zero makes the repeat due once the feed is 250 ms old, so the first keep-alive step after
    // that with a track sends this picture.
    last_sent_us_ = 0;
    return;
  }
  counters_.luma_x10.store(sampled_luma_x10(frame));
  counters_.sent_width.store(static_cast<std::uint64_t>(frame.width));
  counters_.sent_height.store(static_cast<std::uint64_t>(frame.height));
  // Stamped under the lock, so time stamps reach the track in the order of the pushes.
  frame.timestamp_us = micros_now();
  track_->push(frame);
  for (const auto& watch : watches_) {
    watch->put(frame);
  }
  last_sent_us_ = frame.timestamp_us;
  last_frame_ = std::move(frame);
  counters_.frames_sent.fetch_add(1);
}

void ShareFeed::repeat_last_frame() {
  std::lock_guard lock(delivery_mutex_);
  const std::int64_t now = micros_now();
  // A push at 1000000 us makes a repeat due from 1250000 us. Repeats move the mark too, so a still
  // source gives at most four a second.
  if (!track_ || !last_frame_ || now - last_sent_us_ < kRepeatAfterUs) {
    return;
  }
  last_frame_->timestamp_us = now;
  counters_.sent_width.store(static_cast<std::uint64_t>(last_frame_->width));
  counters_.sent_height.store(static_cast<std::uint64_t>(last_frame_->height));
  track_->push(*last_frame_);
  last_sent_us_ = now;
  counters_.frames_repeated.fetch_add(1);
}

std::shared_ptr<LatestFrames> ShareFeed::add_watch() {
  auto watch = std::make_shared<LatestFrames>();
  std::lock_guard lock(delivery_mutex_);
  // Filled and listed under one lock, so no picture slips in between; on a still source the watch
  // has something to show at once.
  if (last_frame_) {
    watch->put(*last_frame_);
  }
  watches_.push_back(watch);
  return watch;
}

void ShareFeed::remove_watch(const std::shared_ptr<LatestFrames>& watch) {
  {
    std::lock_guard lock(delivery_mutex_);
    // Off the list before it is closed, so `send` puts nothing into a closed watch.
    std::erase(watches_, watch);
  }
  watch->close();
}

}  // namespace brelk::screen

namespace brelk::screen {

void ShareFeed::close_watches() {
  std::vector<std::shared_ptr<LatestFrames>> watches;
  {
    std::lock_guard lock(delivery_mutex_);
    // The list is emptied in one step under the lock, and the closing and waking happen outside
    // it.
    watches = std::exchange(watches_, {});
  }
  for (const auto& watch : watches) {
    watch->close();
  }
}

}  // namespace brelk::screen
