/*
 * Lists and opens cameras over an injected V4l2Calls, which it uses for each device call, so the
 * same code runs on libv4l2 or on a fake. Opening yields a device that owns its descriptor and is
 * already in a pixel format the program can name. From there the expected order is formats,
 * set_format, start_stream, repeated read_frame, stop_stream. Frames travel through driver buffers
 * mapped into memory: each one is dequeued, copied out and queued again. Failures come back as
 * Result errors built from errno, so errno has to be read before another call can overwrite it.
 */
#include "platform/camera/v4l2_camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace brelk::camera {

namespace {

// The pixel formats a camera is opened in, best first.
constexpr std::array kPreferred = {PixelFormat::nv12,   PixelFormat::yuyv,   PixelFormat::mjpeg,
                                   PixelFormat::rawrgb, PixelFormat::rawbgr, PixelFormat::gray};
// This is only the number asked for. The driver may grant more or fewer, and start_stream maps as
// many as it was given.
constexpr std::uint32_t kBuffers = 4;
// Bounds how long one poll can keep read_frame from looking at its stop flag.
constexpr int kPollSliceMs = 200;

Error os_error(const std::string& what, int number) {
  return Error(what + ": " + std::strerror(number) + " (os error " + std::to_string(number) + ")");
}

// V4L2 gives the time per frame, so the rate is the inverse, rounded to the nearest whole number
// by adding half the divisor first. A period of 1001/30000 gives (30000 + 500) / 1001 = 30, and
// 2/15 gives (15 + 1) / 2 = 8. A zero numerator means no usable period and yields 0, which stands
// for an unknown rate.
std::uint32_t fps_of(const v4l2_fract& period) {
  return period.numerator == 0 ? 0 : (period.denominator + period.numerator / 2) / period.numerator;
}

// A count of 0 is valid too: it asks the driver to free the buffers, which release_buffers relies
// on.
v4l2_requestbuffers buffer_request(std::uint32_t count) {
  v4l2_requestbuffers request{};
  request.count = count;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  return request;
}

v4l2_buffer mapped_buffer() {
  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  return buffer;
}

// Owns the descriptor from construction on, which is why copying is deleted: two owners would
// close it twice.
class V4l2Device final : public CameraDevice {
 public:
  V4l2Device(std::shared_ptr<V4l2Calls> calls, int fd) : calls_(std::move(calls)), fd_(fd) {}
  ~V4l2Device() override {
    // Streaming stops and the mappings go while the descriptor is still open, because both need
    // ioctls on it.
    stop_stream();
    calls_->close(fd_);
  }
  V4l2Device(const V4l2Device&) = delete;
  V4l2Device& operator=(const V4l2Device&) = delete;

  // Leaves the camera's mode alone when its pixel format is one of ours, else moves to the best one it
  // offers at its size.
  Result<void> take_allowed_format() {
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(VIDIOC_G_FMT, &current) < 0) {
      return fail(os_error("read format", errno));
    }
    if (pixel_format_of(current.fmt.pix.pixelformat)) {
      return {};
    }
    // Walks our preference order on the outside and the camera's list on the inside, so our
    // ranking decides. A camera offering MJPEG before YUYV is still moved to YUYV. Only the fourcc
    // in `current` changes, so the request carries the size that was just read.
    const auto offered = pixel_formats();
    for (PixelFormat wanted : kPreferred) {
      for (std::uint32_t fourcc : offered) {
        if (fourcc == fourcc_of(wanted)) {
          current.fmt.pix.pixelformat = fourcc;
          if (xioctl(VIDIOC_S_FMT, &current) < 0) {
            return fail(os_error("set format", errno));
          }
          return {};
        }
      }
    }
    return fail("the camera offers none of the pixel formats NV12, YUYV, MJPEG, RGB3, BGR3, GREY");
  }

  Result<std::vector<CameraFormat>> formats() override {
    std::vector<CameraFormat> out;
    for (std::uint32_t fourcc : pixel_formats()) {
      auto pixel = pixel_format_of(fourcc);
      if (!pixel) {
        continue;
      }
      // Discrete sizes come one per index. A stepwise or continuous range is described by a single
      // entry, so its largest size stands for the whole range and the loop ends after it.
      v4l2_frmsizeenum size{};
      size.pixel_format = fourcc;
      for (; xioctl(VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        std::uint32_t width = 0, height = 0;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
          width = size.discrete.width;
          height = size.discrete.height;
        } else {
          width = size.stepwise.max_width;
          height = size.stepwise.max_height;
        }
        bool any_rate = false;
        v4l2_frmivalenum rate{};
        rate.pixel_format = fourcc;
        rate.width = width;
        rate.height = height;
        for (; xioctl(VIDIOC_ENUM_FRAMEINTERVALS, &rate) == 0; ++rate.index) {
          // For a range of intervals, the shortest period is taken, which is the highest rate.
          const v4l2_fract period =
              rate.type == V4L2_FRMIVAL_TYPE_DISCRETE ? rate.discrete : rate.stepwise.min;
          out.push_back({width, height, fps_of(period), *pixel});
          any_rate = true;
          if (rate.type != V4L2_FRMIVAL_TYPE_DISCRETE) {
            break;
          }
        }
        // A size without any listed interval is still offered, with rate 0; set_format then leaves
        // the rate alone.
        if (!any_rate) {
          out.push_back({width, height, 0, *pixel});
        }
        if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
          break;
        }
      }
    }
    if (out.empty()) {
      return fail("the camera lists no modes");
    }
    return out;
  }

  // Belongs before start_stream, since V4L2 drivers refuse a format change with EBUSY once buffers
  // are allocated.
  Result<void> set_format(const CameraFormat& format) override {
    v4l2_format wanted{};
    wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    wanted.fmt.pix.width = format.width;
    wanted.fmt.pix.height = format.height;
    wanted.fmt.pix.pixelformat = fourcc_of(format.pixel);
    wanted.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(VIDIOC_S_FMT, &wanted) < 0) {
      return fail(os_error("set format", errno));
    }
    // VIDIOC_S_FMT may succeed with a different mode: the driver writes what it really chose back
    // into `wanted`. Without this comparison a caller asking for 1920×1080 could receive 640×480
    // frames unnoticed.
    if (wanted.fmt.pix.width != format.width || wanted.fmt.pix.height != format.height ||
        wanted.fmt.pix.pixelformat != fourcc_of(format.pixel)) {
      return fail("the camera keeps " + std::to_string(wanted.fmt.pix.width) + "×" +
                  std::to_string(wanted.fmt.pix.height));
    }
    if (format.fps > 0) {
      v4l2_streamparm rate{};
      rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      // The period is the inverse of the rate, so 30 fps is sent as 1/30 second. The driver may
      // pick a nearby rate without an error; active_format reads back what is in force.
      rate.parm.capture.timeperframe = {1, format.fps};
      if (xioctl(VIDIOC_S_PARM, &rate) < 0) {
        return fail(os_error("set frame rate", errno));
      }
    }
    return {};
  }

  // Each buffer is queried for its length and offset, mapped, then queued, and all this happens
  // before STREAMON so the driver has somewhere to put the first frames.
  Result<void> start_stream() override {
    v4l2_requestbuffers request = buffer_request(kBuffers);
    if (xioctl(VIDIOC_REQBUFS, &request) < 0) {
      return fail(os_error("request buffers", errno));
    }
    for (std::uint32_t i = 0; i < request.count; ++i) {
      v4l2_buffer buffer = mapped_buffer();
      buffer.index = i;
      if (xioctl(VIDIOC_QUERYBUF, &buffer) < 0) {
        // Saved first, because the unmapping and the ioctl in release_buffers can change errno and
        // the error would then name the wrong cause.
        const int number = errno;
        release_buffers();
        return fail(os_error("query buffer", number));
      }
      void* mapped = calls_->mmap(buffer.length, fd_, buffer.m.offset);
      if (mapped == nullptr) {
        const int number = errno;
        release_buffers();
        return fail(os_error("map buffer", number));
      }
      // Pushed in index order, so a position in mapped_ equals the driver's buffer index, which
      // read_frame depends on. It is recorded before queueing so that a failed QBUF unmaps this
      // buffer as well.
      mapped_.push_back({static_cast<std::uint8_t*>(mapped), buffer.length});
      if (xioctl(VIDIOC_QBUF, &buffer) < 0) {
        const int number = errno;
        release_buffers();
        return fail(os_error("queue buffer", number));
      }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(VIDIOC_STREAMON, &type) < 0) {
      const int number = errno;
      release_buffers();
      return fail(os_error("start stream", number));
    }
    streaming_ = true;
    return {};
  }

  Result<CameraFormat> active_format() override {
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(VIDIOC_G_FMT, &current) < 0) {
      return fail(os_error("read format", errno));
    }
    auto pixel = pixel_format_of(current.fmt.pix.pixelformat);
    if (!pixel) {
      return fail("the camera sends an unknown pixel format");
    }
    v4l2_streamparm rate{};
    rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A camera that cannot report its rate is not an error here; the rate becomes 0.
    const std::uint32_t fps = xioctl(VIDIOC_G_PARM, &rate) == 0 ? fps_of(rate.parm.capture.timeperframe) : 0;
    return CameraFormat{current.fmt.pix.width, current.fmt.pix.height, fps, *pixel};
  }

  // Yields a frame's bytes, an empty optional after a stop, or an error. The stop flag is looked
  // at only when no frame is waiting, so a frame that is already there is still returned.
  Result<std::optional<std::vector<std::uint8_t>>> read_frame(const std::atomic<bool>& stop) override {
    for (;;) {
      v4l2_buffer buffer = mapped_buffer();
      if (xioctl(VIDIOC_DQBUF, &buffer) == 0) {
        std::vector<std::uint8_t> bytes;
        if (buffer.index < mapped_.size()) {
          const auto& [start, length] = mapped_[buffer.index];
          // The bytes are copied because the driver may refill the buffer once it is queued again.
          // The length is capped by the mapping, so a bytesused larger than the buffer cannot
          // cause a read past its end.
          bytes.assign(start, start + std::min<std::size_t>(buffer.bytesused, length));
        }
        const bool damaged = (buffer.flags & V4L2_BUF_FLAG_ERROR) != 0;
        // The buffer goes back before a damaged frame is reported; otherwise each damaged frame
        // would take one buffer out of circulation until none were left to fill.
        if (xioctl(VIDIOC_QBUF, &buffer) < 0) {
          return fail(os_error("queue buffer", errno));
        }
        if (damaged) {
          return fail("the camera marked a frame as damaged");
        }
        return std::optional(std::move(bytes));
      }
      // The descriptor is opened with O_NONBLOCK, so EAGAIN just means that no frame is ready yet.
      if (errno != EAGAIN) {
        return fail(os_error("read frame", errno));
      }
      // Waits in slices so a stop is seen while the camera sends nothing.
      for (;;) {
        if (stop.load()) {
          return std::optional<std::vector<std::uint8_t>>();
        }
        const int ready = calls_->poll(fd_, kPollSliceMs);
        // A poll interrupted by a signal counts as a slice without a frame: the loop checks the
        // flag and waits again.
        if (ready < 0 && errno != EINTR) {
          return fail(os_error("wait for frame", errno));
        }
        if (ready > 0) {
          break;
        }
      }
    }
  }

  // Can run more than once: the second time the flag is false and mapped_ is empty, so nothing
  // reaches the device. The destructor relies on this after an explicit stop.
  void stop_stream() override {
    if (streaming_) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      (void)xioctl(VIDIOC_STREAMOFF, &type);
      streaming_ = false;
    }
    release_buffers();
  }

 private:
  // Repeats a request that a signal interrupted, so callers never see EINTR as a failure.
  int xioctl(unsigned long request, void* arg) {
    int result = 0;
    do {
      result = calls_->ioctl(fd_, request, arg);
    } while (result < 0 && errno == EINTR);
    return result;
  }

  // The driver ends the enumeration by failing the first index past its last format. Any other
  // failure ends it too, leaving a shorter or empty list instead of an error.
  std::vector<std::uint32_t> pixel_formats() {
    std::vector<std::uint32_t> out;
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (; xioctl(VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
      out.push_back(description.pixelformat);
    }
    return out;
  }

  // Unmaps first, since a driver may refuse to free buffers that are still mapped.
  void release_buffers() {
    for (const auto& [start, length] : mapped_) {
      calls_->munmap(start, length);
    }
    if (!mapped_.empty()) {
      v4l2_requestbuffers none = buffer_request(0);
      (void)xioctl(VIDIOC_REQBUFS, &none);
    }
    mapped_.clear();
  }

  std::shared_ptr<V4l2Calls> calls_;
  int fd_;
  // True only after STREAMON succeeded, so STREAMOFF is not sent for a stream that never began.
  bool streaming_ = false;
  std::vector<std::pair<std::uint8_t*, std::size_t>> mapped_;
};

// The capabilities of the node itself where the driver tells them apart from the whole device's.
std::uint32_t node_caps(const v4l2_capability& caps) {
  // One camera can have several nodes, such as a metadata node beside the capture node. The
  // device-wide flags would make both look like capture nodes.
  return (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
}

// Streaming support is required as well, because frames are read through mapped buffers only.
bool captures_video(const v4l2_capability& caps) {
  const std::uint32_t node = node_caps(caps);
  return (node & V4L2_CAP_VIDEO_CAPTURE) != 0 && (node & V4L2_CAP_STREAMING) != 0;
}

std::string card_name(const v4l2_capability& caps) {
  const auto* card = reinterpret_cast<const char*>(caps.card);
  // The driver fills a fixed-size array, so the length search is bounded by that size in case no
  // terminator is found.
  return std::string(card, strnlen(card, sizeof(caps.card)));
}

class V4l2Access final : public CameraAccess {
 public:
  explicit V4l2Access(std::shared_ptr<V4l2Calls> calls) : calls_(std::move(calls)) {}

  Result<std::vector<DeviceEntry>> list_devices() override {
    std::vector<DeviceEntry> out;
    for (const auto& [number, path] : calls_->device_nodes()) {
      const int fd = calls_->open(path, O_RDWR | O_NONBLOCK);
      if (fd < 0) {
        // A camera the user may not open is still listed, so that choosing it says why it does not start.
        if (errno == EACCES || errno == EPERM || errno == EBUSY) {
          out.push_back({number, path});
        }
        continue;
      }
      v4l2_capability caps{};
      if (calls_->ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0 && captures_video(caps)) {
        out.push_back({number, card_name(caps)});
      }
      calls_->close(fd);
    }
    return out;
  }

  Result<std::unique_ptr<CameraDevice>> open(const DeviceAddress& address) override {
    // A number becomes its node path, 2 giving "/dev/video2"; a string is used as the path
    // unchanged.
    const std::string path = std::holds_alternative<std::uint32_t>(address)
                                 ? "/dev/video" + std::to_string(std::get<std::uint32_t>(address))
                                 : std::get<std::string>(address);
    const int fd = calls_->open(path, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
      return fail(os_error("open " + path, errno));
    }
    // Takes over the descriptor before any check, so each early return below closes it through the
    // destructor.
    auto device = std::make_unique<V4l2Device>(calls_, fd);
    v4l2_capability caps{};
    if (calls_->ioctl(fd, VIDIOC_QUERYCAP, &caps) < 0) {
      return fail(os_error("query " + path, errno));
    }
    if (!captures_video(caps)) {
      return fail(path + " is no video capture device");
    }
    if (auto taken = device->take_allowed_format(); !taken) {
      return fail(std::move(taken.error()));
    }
    return std::unique_ptr<CameraDevice>(std::move(device));
  }

 private:
  std::shared_ptr<V4l2Calls> calls_;
};

}  // namespace

std::uint32_t fourcc_of(PixelFormat format) {
  switch (format) {
    case PixelFormat::mjpeg:
      return V4L2_PIX_FMT_MJPEG;
    case PixelFormat::yuyv:
      return V4L2_PIX_FMT_YUYV;
    case PixelFormat::nv12:
      return V4L2_PIX_FMT_NV12;
    case PixelFormat::gray:
      return V4L2_PIX_FMT_GREY;
    case PixelFormat::rawrgb:
      return V4L2_PIX_FMT_RGB24;
    case PixelFormat::rawbgr:
      return V4L2_PIX_FMT_BGR24;
  }
  // Reached only by a value outside the enumeration, as the switch covers each named format.
  return 0;
}

// Searches kPreferred, so a format added to fourcc_of must be added there too or it will not be
// recognised when a camera reports it.
std::optional<PixelFormat> pixel_format_of(std::uint32_t fourcc) {
  for (PixelFormat format : kPreferred) {
    if (fourcc_of(format) == fourcc) {
      return format;
    }
  }
  return std::nullopt;
}

std::unique_ptr<CameraAccess> v4l2_camera_access(std::shared_ptr<V4l2Calls> calls) {
  return std::make_unique<V4l2Access>(std::move(calls));
}

}  // namespace brelk::camera
