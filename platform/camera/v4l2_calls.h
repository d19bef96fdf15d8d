#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brelk::camera {

// The system calls of the V4L2 layer, as libv4l2 offers them (errno set on failure), so the device code
// can run against a scripted device.
class V4l2Calls {
 public:
  virtual ~V4l2Calls() = default;
  // The video device nodes: (N, "/dev/videoN"), by N.
  virtual std::vector<std::pair<std::uint32_t, std::string>> device_nodes() = 0;
  virtual int open(const std::string& path, int flags) = 0;
  virtual int close(int fd) = 0;
  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* mmap(std::size_t length, int fd, std::int64_t offset) = 0;
  virtual int munmap(void* start, std::size_t length) = 0;
  // Waits up to `timeout_ms` for the device to have a frame: 1 ready, 0 not yet, -1 failed.
  virtual int poll(int fd, int timeout_ms) = 0;
};

// libv4l2 on the system's device nodes.
std::shared_ptr<V4l2Calls> libv4l2_calls();

}  // namespace brelk::camera
