#include "platform/matrix/store/log_flusher.h"

#include <fcntl.h>
#include <unistd.h>

namespace brelk::matrix::store {

LogFlusher::LogFlusher(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ >= 0)
    thread_ = rt::NamedThread("brelk-store-flush", [this](std::stop_token stop) { run(std::move(stop)); });
}

LogFlusher::~LogFlusher() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  if (fd_ >= 0)
    ::close(fd_);
}

void LogFlusher::flush_soon() {
  if (fd_ < 0)
    return;
  {
    std::lock_guard lock(mutex_);
    requested_ = true;
  }
  wake_.notify_one();
}

void LogFlusher::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (wake_.wait(lock, stop, [this] { return requested_; })) {
    requested_ = false;
    running_ = true;
    lock.unlock();
    // A failure here is heard again by the commit that waits for the disk.
    const bool done = ::fdatasync(fd_) == 0;
    lock.lock();
    running_ = false;
    if (done)
      ++flushed_;
    idle_.notify_all();
  }
}

void LogFlusher::wait_until_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !requested_ && !running_; });
}

std::uint64_t LogFlusher::flushed() {
  std::lock_guard lock(mutex_);
  return flushed_;
}

}  // namespace brelk::matrix::store
