#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/runtime/clock.h"
#include "platform/capture/frame.h"
#include "platform/capture/i420_converter.h"
#include "platform/capture/pacing.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::screen {

// What a share's frame path has done; read by the statistics.
struct ShareCounters {
  std::atomic<std::uint64_t> frames_sent{0};  // handed to the track, repeats not included
  std::atomic<std::uint64_t> frames_failed{0};
  std::atomic<std::uint64_t> frames_repeated{0};
  std::atomic<std::uint64_t> sent_width{0};
  std::atomic<std::uint64_t> sent_height{0};
  std::atomic<std::uint64_t> luma_x10{0};
  std::atomic<std::uint64_t> convert_us{0};
  // The desktop capturer cannot capture the source any more (a permanent error, or 10 s without a frame).
  std::atomic<bool> capture_failed{false};
};

struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The newest picture of a share for one of the user's own watches; older ones are dropped unseen.
class LatestFrames final : public mediaroom::RemoteVideoStream {
 public:
  LatestFrames() = default;
  void put(const mediaroom::VideoFrame& frame);
  // After it, `next` answers nothing at once.
  void close();
  std::optional<mediaroom::VideoFrame> next(std::chrono::milliseconds timeout) override;
  std::optional<mediaroom::VideoFrame> try_next() override;
  bool ended() const override;
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<mediaroom::VideoFrame> frame_;
  bool closed_ = false;
};

// The meeting point of a share's capture threads and its call side: sizes the pictures, hands them to the
// track once it exists, keeps the last one for the keep-alive and counts. The capture calls `deliver` on
// its thread; the start waits for the first picture's size before it publishes.
class ShareFeed {
 public:
  ShareFeed(rt::Clock& clock, std::uint32_t fps, std::uint32_t max_height);

  // A captured picture (I420 sized by the capture, or BGRA sized here).
  void deliver(const capture::CaptureFrame& frame);
  // A BGRA picture of a source that does not pace itself: dropped when it comes before the frame rate's
  // next step.
  void feed_desktop_frame(const capture::BgraView& pixels);
  // A capture call that gave no picture; `capture_failed` marks the capture as failed for good.
  void count_failed_capture(bool capture_failed);
  // Waits (blocking) for the first picture's size; none when `limit` passed or the capture ended first.
  std::optional<FrameSize> wait_first_size(std::chrono::milliseconds limit);
  // The capture ended: a waiting start gives up.
  void capture_ended();
  void set_track(std::shared_ptr<mediaroom::LocalVideoTrack> track);

  // One keep-alive step: sends the last picture again when nothing went out for 250 ms.
  void repeat_last_frame();

  // The pictures that go out, for one of the user's own watches, until `remove_watch`.
  std::shared_ptr<LatestFrames> add_watch();
  void remove_watch(const std::shared_ptr<LatestFrames>& watch);
  // The share ended: its watches see the end of their pictures.
  void close_watches();

  void set_max_height(std::uint32_t max_height) { max_height_.store(max_height); }
  std::uint32_t max_height() const { return max_height_.load(); }
  void set_fps(std::uint32_t fps);
  std::uint32_t fps() const;
  // 900000 / frame rate: 30000 at 30 fps.
  std::uint64_t frame_interval() const { return frame_interval_.load(); }
  // The frame rate of an interval; 0 for one longer than a frame a second.
  static std::uint32_t fps_of_interval(std::uint64_t interval);
  // The last picture as captured, before the height limit.
  FrameSize capture_size() const { return {capture_width_.load(), capture_height_.load()}; }
  const ShareCounters& counters() const { return counters_; }

 private:
  void send(mediaroom::VideoFrame frame);
  void note_first_size(FrameSize size);
  std::int64_t micros_now() const;

  rt::Clock& clock_;
  const rt::Clock::TimePoint started_at_;
  std::atomic<std::uint64_t> frame_interval_;
  std::atomic<std::uint32_t> max_height_;
  std::atomic<std::uint32_t> capture_width_{0};
  std::atomic<std::uint32_t> capture_height_{0};
  ShareCounters counters_;

  std::mutex pacing_mutex_;
  capture::FramePacer pacer_;

  std::mutex first_mutex_;
  std::condition_variable first_changed_;
  std::optional<FrameSize> first_size_;
  bool ended_ = false;

  std::mutex convert_mutex_;  // the capture thread's own, for the converter's buffers
  capture::I420Converter converter_;

  std::mutex delivery_mutex_;
  std::shared_ptr<mediaroom::LocalVideoTrack> track_;
  std::optional<mediaroom::VideoFrame> last_frame_;
  std::int64_t last_sent_us_ = 0;
  std::vector<std::shared_ptr<LatestFrames>> watches_;
};

}  // namespace brelk::screen
