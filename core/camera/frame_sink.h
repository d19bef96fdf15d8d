#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/camera/camera_time.h"
#include "platform/capture/frame.h"

namespace brelk::camera {

// Counters of one camera, written by its thread, read anywhere (each field on its own).
struct CameraStats {
  std::atomic<std::uint64_t> frames{0};
  std::atomic<std::uint64_t> failures{0};
  std::atomic<std::uint64_t> width{0};
  std::atomic<std::uint64_t> height{0};
  // Mean luma of the last picture × 10.
  std::atomic<std::uint64_t> brightness{0};
};

struct Resolution {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Resolution&) const = default;
};

// The one message of a camera start: the size of the first picture, or the user's sentence of why
// none came.
class StartChannel {
 public:
  using Message = std::variant<Resolution, std::string>;
  // The first message wins; later ones are dropped.
  void send(Message message);
  // The thread has ended (without a message when it sent none).
  void close();
  // The message, or none when the thread ended without one or `deadline` passed first.
  std::optional<Message> wait_until(CameraTime& time, CameraTime::TimePoint deadline);

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Message> message_;
  bool closed_ = false;
};

// Called on the camera's thread with each picture (even sides, packed planes).
using CameraConsumer = std::function<void(const capture::I420Buffer&)>;

// The last stage of a camera's thread: paces, scales down to the height limit, counts and hands over.
struct CameraFrameSink {
  std::shared_ptr<StartChannel> start;
  bool first_sent = false;
  CameraTime::Clock::duration min_interval{};
  std::optional<CameraTime::TimePoint> last_delivery{};
  CameraConsumer consumer;
  std::shared_ptr<CameraStats> stats;
  std::uint32_t height_limit = 0;
  CameraTime* time = nullptr;
};

// 0.95 of the frame period (950 ms for a rate of 0 or 1).
CameraTime::Clock::duration minimum_frame_interval(std::uint32_t fps);

// The delivered size: a picture higher than `limit` (0: none) scaled to it, both sides even and at
// least 2.
Resolution paced_size(std::uint32_t width, std::uint32_t height, std::uint32_t limit);

// Drops a picture that comes sooner than the minimum interval after the last one; otherwise scales it,
// records its size and brightness, reports the first size and hands it to the consumer.
void push_camera_frame_paced(CameraFrameSink& sink, const capture::I420Buffer& picture);

}  // namespace brelk::camera
