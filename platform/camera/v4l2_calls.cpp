/*
 * Backs the V4l2Calls interface with libv4l2 and the file system, and hands it out through a
 * single factory. Apart from the device listing, the mapping result and the poll result, calls are
 * passed straight through.
 */
#include "platform/camera/v4l2_calls.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace brelk::camera {

namespace {

// Holds no fields, so instances are interchangeable; descriptors and mappings belong to the
// caller, who must release them.
class LibV4l2Calls final : public V4l2Calls {
 public:
  std::vector<std::pair<std::uint32_t, std::string>> device_nodes() override {
    std::vector<std::pair<std::uint32_t, std::string>> nodes;
    std::error_code ignored;
    // With the error code overload, a /dev that can't be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ignored)) {
      const std::string name = entry.path().filename().string();
      constexpr std::string_view prefix = "video";
      if (!name.starts_with(prefix) || name.size() == prefix.size()) {
        continue;
      }
      std::uint32_t number = 0;
      const char* first = name.data() + prefix.size();
      const char* last = name.data() + name.size();
      auto [end, error] = std::from_chars(first, last, number);
      // The digits must reach the end of the name: video10 gives 10, while video1a or a number too
      // big for 32 bits is skipped.
      if (error == std::errc() && end == last) {
        nodes.emplace_back(number, entry.path().string());
      }
    }
    // Pairs compare by number first, so video2 comes before video10.
    std::sort(nodes.begin(), nodes.end());
    return nodes;
  }
  int open(const std::string& path, int flags) override { return v4l2_open(path.c_str(), flags); }
  int close(int fd) override { return v4l2_close(fd); }
  int ioctl(int fd, unsigned long request, void* arg) override { return v4l2_ioctl(fd, request, arg); }
  void* mmap(std::size_t length, int fd, std::int64_t offset) override {
    void* mapped = v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    // MAP_FAILED isn't null, so it is translated to let callers test for null.
    return mapped == MAP_FAILED ? nullptr : mapped;
  }
  int munmap(void* start, std::size_t length) override { return v4l2_munmap(start, length); }
  int poll(int fd, int timeout_ms) override {
    pollfd wanted{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&wanted, 1, timeout_ms);
    // The kernel reports these conditions unasked. A frame that is still readable wins over a
    // hang-up; without one, the positive count becomes -1 with ENODEV. A timeout stays 0.
    if (ready > 0 && (wanted.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
        (wanted.revents & POLLIN) == 0) {
      errno = ENODEV;
      return -1;
    }
    return ready;
  }
};

}  // namespace

std::shared_ptr<V4l2Calls> libv4l2_calls() {
  return std::make_shared<LibV4l2Calls>();
}

}  // namespace brelk::camera
