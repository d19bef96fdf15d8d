/*
 * Answers V4L2 system calls from scripted cameras held in memory. A test registers cameras with
 * add; device code then opens a node, sets a mode, requests, maps and queues buffers, starts the
 * stream and takes frames with VIDIOC_DQBUF. The mode and the frame script belong to the camera
 * and outlast a close, while buffers, queue and streaming flag belong to one open descriptor. A
 * single mutex guards this state, so a test may feed frames or read the log while another thread
 * captures.
 */
#pragma once

// Test support: V4L2 devices that answer from a script (modes, frames, errors), for the device code and
// everything above it on machines without cameras.

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/camera/v4l2_calls.h"
#include "platform/camera/v4l2_camera.h"

namespace brelk::camera::testing {

// What one read of a scripted camera gives: bytes, or a failure with this errno.
struct FakeFrame {
  std::vector<std::uint8_t> bytes{};
  // When this is not 0 the read fails and `bytes` is ignored.
  int error = 0;
};

// Both script and live state: S_FMT and S_PARM change `current` and reads use up `frames`, in the
// copy the fake holds.
struct FakeCamera {
  std::string name = "Fake Cam";
  std::vector<CameraFormat> modes{{640, 480, 30, PixelFormat::yuyv}};
  // The mode it is in when opened (the first of `modes` when none).
  std::optional<CameraFormat> current{};
  bool captures = true;           // false: a node that is no capture device (metadata, output)
  int open_error = 0;             // errno of every open
  std::deque<int> open_errors{};  // errnos of the next opens, in turn (0: it opens), before `open_error`
  int stream_error = 0;           // errno of STREAMON
  // errno of S_FMT; the request is still logged, and `current` stays as it was.
  int set_format_error = 0;
  // Frames in order; once they run out, the last one repeats when `repeat_last`, else nothing comes.
  std::deque<FakeFrame> frames{};
  bool repeat_last = false;
};

class FakeV4l2 final : public V4l2Calls {
 public:
  // Node /dev/videoN.
  void add(std::uint32_t number, FakeCamera camera) {
    std::lock_guard lock(mutex_);
    // ioctl dereferences `current` without asking, so it must be set here. A camera without modes
    // gets 0x0 at 0 fps.
    if (!camera.current) {
      camera.current = camera.modes.empty() ? CameraFormat{} : camera.modes.front();
    }
    // Adding a number again replaces its camera, also for descriptors already open on it.
    cameras_[number] = std::move(camera);
  }
  // More frames for a camera already added.
  void feed(std::uint32_t number, std::vector<FakeFrame> frames, bool repeat_last = true) {
    std::lock_guard lock(mutex_);
    // Throws std::out_of_range when the number was never added.
    auto& camera = cameras_.at(number);
    camera.frames.insert(camera.frames.end(), frames.begin(), frames.end());
    // Replaces the camera's earlier setting. The default here is true, while a new FakeCamera
    // starts with false.
    camera.repeat_last = repeat_last;
  }
  // What was asked of the devices: "open /dev/video0", "S_FMT 1280x720 MJPG", "STREAMON", ...
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // Descriptors not closed yet; 0 shows that the code under test left none open.
  std::size_t open_count() const {
    std::lock_guard lock(mutex_);
    return open_.size();
  }
  // Counts script entries used up, failing ones included; a dequeue answered with EAGAIN for want
  // of a frame is not counted.
  std::size_t frames_read() const {
    std::lock_guard lock(mutex_);
    return frames_read_;
  }

  std::vector<std::pair<std::uint32_t, std::string>> device_nodes() override {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::uint32_t, std::string>> out;
    // The map is ordered, so nodes come by rising number whatever the order of adding.
    for (const auto& [number, camera] : cameras_) {
      out.emplace_back(number, "/dev/video" + std::to_string(number));
    }
    return out;
  }

  int open(const std::string& path, int) override {
    std::lock_guard lock(mutex_);
    log_.push_back("open " + path);
    for (auto& [number, camera] : cameras_) {
      if (path == "/dev/video" + std::to_string(number)) {
        int error = camera.open_error;
        // A scripted entry wins over `open_error`, even when it is 0. With open_errors {EBUSY, 0}
        // and open_error ENODEV, the first open fails with EBUSY, the second succeeds and later
        // ones fail with ENODEV.
        if (!camera.open_errors.empty()) {
          error = camera.open_errors.front();
          camera.open_errors.pop_front();
        }
        if (error != 0) {
          return failed(error);
        }
        // Numbers are not reused, so a descriptor used after its close gets EBADF instead of
        // reaching a newer open.
        const int fd = next_fd_++;
        open_[fd] = Open{number};
        return fd;
      }
    }
    return failed(ENOENT);
  }

  int close(int fd) override {
    std::lock_guard lock(mutex_);
    // Erasing the entry also frees its buffers, so pointers from mmap must not be used after this.
    return open_.erase(fd) == 1 ? 0 : failed(EBADF);
  }

  int ioctl(int fd, unsigned long request, void* arg) override {
    std::lock_guard lock(mutex_);
    auto found = open_.find(fd);
    if (found == open_.end()) {
      return failed(EBADF);
    }
    Open& node = found->second;
    FakeCamera& camera = cameras_.at(node.number);
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* caps = static_cast<v4l2_capability*>(arg);
        std::memset(caps, 0, sizeof(*caps));
        // One byte is held back from the zeroed field, so a long name is cut but still ends in a
        // zero.
        std::strncpy(reinterpret_cast<char*>(caps->card), camera.name.c_str(), sizeof(caps->card) - 1);
        caps->device_caps =
            camera.captures ? (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING) : V4L2_CAP_META_CAPTURE;
        caps->capabilities = caps->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
      }
      // The three enumeration requests share one protocol: the caller counts `index` up from 0
      // until EINVAL marks the end of the list.
      case VIDIOC_ENUM_FMT: {
        auto* description = static_cast<v4l2_fmtdesc*>(arg);
        const auto pixels = distinct_pixels(camera);
        if (description->index >= pixels.size()) {
          return failed(EINVAL);
        }
        description->pixelformat = pixels[description->index];
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(arg);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
        for (const auto& mode : camera.modes) {
          std::pair wanted{mode.width, mode.height};
          // Modes that differ only in rate give one size: 640x480 at 15 and at 30 fps is listed
          // once.
          if (fourcc_of(mode.pixel) == size->pixel_format &&
              std::find(sizes.begin(), sizes.end(), wanted) == sizes.end()) {
            sizes.push_back(wanted);
          }
        }
        if (size->index >= sizes.size()) {
          return failed(EINVAL);
        }
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete = {sizes[size->index].first, sizes[size->index].second};
        return 0;
      }
      case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* rate = static_cast<v4l2_frmivalenum*>(arg);
        std::vector<std::uint32_t> rates;
        for (const auto& mode : camera.modes) {
          if (fourcc_of(mode.pixel) == rate->pixel_format && mode.width == rate->width &&
              mode.height == rate->height) {
            rates.push_back(mode.fps);
          }
        }
        if (rate->index >= rates.size()) {
          return failed(EINVAL);
        }
        rate->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        // V4L2 gives the interval in seconds, not the rate: 30 fps is 1/30.
        rate->discrete = {1, rates[rate->index]};
        return 0;
      }
      case VIDIOC_G_FMT: {
        auto* format = static_cast<v4l2_format*>(arg);
        format->fmt.pix.width = camera.current->width;
        format->fmt.pix.height = camera.current->height;
        format->fmt.pix.pixelformat = fourcc_of(camera.current->pixel);
        return 0;
      }
      case VIDIOC_S_FMT: {
        auto* format = static_cast<v4l2_format*>(arg);
        const auto& pix = format->fmt.pix;
        log_.push_back("S_FMT " + std::to_string(pix.width) + "x" + std::to_string(pix.height) + " " +
                       fourcc_text(pix.pixelformat));
        if (camera.set_format_error != 0) {
          return failed(camera.set_format_error);
        }
        // The request carries no rate, so the first mode with this size and pixel format wins and
        // brings its own fps, which S_PARM can change afterwards.
        for (const auto& mode : camera.modes) {
          if (fourcc_of(mode.pixel) == pix.pixelformat && mode.width == pix.width &&
              mode.height == pix.height) {
            camera.current = mode;
            return 0;
          }
        }
        // Without an exact match the call still succeeds and reports the mode kept, so the caller
        // must compare. With only 640x480 YUYV on offer, a request for 1280x720 YUYV comes back as
        // 640x480; a pixel format the camera lacks leaves `current` alone.
        for (const auto& mode : camera.modes) {  // the size it has in that pixel format
          if (fourcc_of(mode.pixel) == pix.pixelformat) {
            camera.current = mode;
            break;
          }
        }
        format->fmt.pix.width = camera.current->width;
        format->fmt.pix.height = camera.current->height;
        format->fmt.pix.pixelformat = fourcc_of(camera.current->pixel);
        return 0;
      }
      case VIDIOC_S_PARM: {
        auto* rate = static_cast<v4l2_streamparm*>(arg);
        log_.push_back("S_PARM " + std::to_string(rate->parm.capture.timeperframe.denominator));
        // Any rate is accepted, whether or not `modes` has it.
        camera.current->fps = rate->parm.capture.timeperframe.denominator;
        return 0;
      }
      case VIDIOC_G_PARM: {
        auto* rate = static_cast<v4l2_streamparm*>(arg);
        rate->parm.capture.timeperframe = {1, camera.current->fps};
        return 0;
      }
      case VIDIOC_REQBUFS: {
        auto* buffers = static_cast<v4l2_requestbuffers*>(arg);
        // Like a driver: one open file at a time may hold a device's buffers.
        for (const auto& [other_fd, other] : open_) {
          if (buffers->count > 0 && other_fd != fd && other.number == node.number && !other.buffers.empty()) {
            return failed(EBUSY);
          }
        }
        // Buffers get the size of the largest frame scripted at this moment, so feed the largest
        // frame before this call; a longer one fed later is cut to fit. A count of 0 releases the
        // buffers and lets another descriptor request its own.
        node.buffers.assign(buffers->count, std::vector<std::uint8_t>(largest_frame(camera)));
        node.queued.clear();
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (buffer->index >= node.buffers.size()) {
          return failed(EINVAL);
        }
        buffer->length = static_cast<std::uint32_t>(node.buffers[buffer->index].size());
        // The index doubles as the mapping offset, which mmap uses to find the buffer again.
        buffer->m.offset = buffer->index;
        return 0;
      }
      case VIDIOC_QBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        if (buffer->index >= node.buffers.size()) {
          return failed(EINVAL);
        }
        node.queued.push_back(buffer->index);
        return 0;
      }
      case VIDIOC_STREAMON:
        log_.push_back("STREAMON");
        if (camera.stream_error != 0) {
          return failed(camera.stream_error);
        }
        node.streaming = true;
        return 0;
      case VIDIOC_STREAMOFF:
        log_.push_back("STREAMOFF");
        node.streaming = false;
        return 0;
      case VIDIOC_DQBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(arg);
        // Tested before the script is touched, so a dequeue with no buffer queued loses no frame.
        if (!node.streaming || node.queued.empty() || !has_frame(camera)) {
          return failed(EAGAIN);
        }
        FakeFrame frame = camera.frames.front();
        // When repeating, the last entry stays in the script, and an error there repeats just as
        // bytes do.
        if (camera.frames.size() > 1 || !camera.repeat_last) {
          camera.frames.pop_front();
        }
        ++frames_read_;
        // A failed read has used up its entry but leaves the buffer queued for the next one.
        if (frame.error != 0) {
          return failed(frame.error);
        }
        // Buffers are filled in the order they were queued. Each is out of the queue until the
        // caller queues it again.
        const std::uint32_t index = node.queued.front();
        node.queued.pop_front();
        auto& storage = node.buffers[index];
        const std::size_t size = std::min(frame.bytes.size(), storage.size());
        std::copy_n(frame.bytes.begin(), size, storage.begin());
        buffer->index = index;
        buffer->bytesused = static_cast<std::uint32_t>(size);
        buffer->flags = 0;
        return 0;
      }
      default:
        return failed(ENOTTY);
    }
  }

  // Hands out the buffer's own memory, so a frame copied in by VIDIOC_DQBUF is visible there at
  // once. Failure is a null pointer, not MAP_FAILED.
  void* mmap(std::size_t length, int fd, std::int64_t offset) override {
    std::lock_guard lock(mutex_);
    auto found = open_.find(fd);
    if (found == open_.end() || offset < 0 ||
        static_cast<std::size_t>(offset) >= found->second.buffers.size() ||
        found->second.buffers[offset].size() < length) {
      errno = EINVAL;
      return nullptr;
    }
    return found->second.buffers[offset].data();
  }

  // Nothing to release: the memory belongs to the descriptor and goes with VIDIOC_REQBUFS or
  // close.
  int munmap(void*, std::size_t) override { return 0; }

  // Ignores the timeout: with no frame scripted it returns 0 after about a millisecond, so a
  // waiting caller soon gets to check its stop flag.
  int poll(int fd, int) override {
    {
      // The inner scope drops the lock before the sleep, so another thread can feed frames
      // meanwhile.
      std::lock_guard lock(mutex_);
      auto found = open_.find(fd);
      if (found == open_.end()) {
        return failed(EBADF);
      }
      if (has_frame(cameras_.at(found->second.number))) {
        return 1;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // nothing yet: a waiter should not spin
    return 0;
  }

 private:
  struct Open {
    std::uint32_t number = 0;
    std::vector<std::vector<std::uint8_t>> buffers{};
    // Indices into `buffers`, oldest first.
    std::deque<std::uint32_t> queued{};
    bool streaming = false;
  };

  static int failed(int number) {
    errno = number;
    return -1;
  }
  static bool has_frame(const FakeCamera& camera) { return !camera.frames.empty(); }
  static std::size_t largest_frame(const FakeCamera& camera) {
    // Starts at 1 so that a camera without frames still gets buffers that can be mapped.
    std::size_t largest = 1;
    for (const auto& frame : camera.frames) {
      largest = std::max(largest, frame.bytes.size());
    }
    return largest;
  }
  static std::vector<std::uint32_t> distinct_pixels(const FakeCamera& camera) {
    std::vector<std::uint32_t> out;
    for (const auto& mode : camera.modes) {
      const std::uint32_t fourcc = fourcc_of(mode.pixel);
      if (std::find(out.begin(), out.end(), fourcc) == out.end()) {
        out.push_back(fourcc);
      }
    }
    return out;
  }
  static std::string fourcc_text(std::uint32_t fourcc) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
      // V4L2 keeps the first character in the lowest byte, so shifts of 0, 8, 16 and 24 give the
      // letters in reading order.
      text[i] = static_cast<char>((fourcc >> (8 * i)) & 0xff);
    }
    return text;
  }

  // Not recursive: the public methods lock it themselves and so must not call each other, while
  // the private helpers take no lock.
  mutable std::mutex mutex_;
  std::map<std::uint32_t, FakeCamera> cameras_;
  std::map<int, Open> open_;
  int next_fd_ = 100;
  std::vector<std::string> log_;
  std::size_t frames_read_ = 0;
};

}  // namespace brelk::camera::testing
