#include "platform/matrix/store/log_flusher.h"

#include <fcntl.h>
#include <unistd.h>

namespace brelk::matrix::store {

LogFlusher::LogFlusher(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
  // A failure is heard again by the commit that waits for the disk.
  if (fd_ >= 0)
    flushes_.emplace(
        "brelk-store-flush", [] { return true; }, [this] { return ::fdatasync(fd_) == 0; });
}

LogFlusher::~LogFlusher() {
  flushes_.reset();  // before the file it flushes is closed
  if (fd_ >= 0)
    ::close(fd_);
}

void LogFlusher::flush_soon() {
  if (flushes_)
    flushes_->request();
}

void LogFlusher::wait_until_idle() {
  if (flushes_)
    flushes_->wait_until_idle();
}

std::uint64_t LogFlusher::flushed() {
  return flushes_ ? flushes_->done() : 0;
}

}  // namespace brelk::matrix::store
