#include "base/log/writer.h"

#include <unistd.h>

#include <cerrno>

#include "base/log/line_format.h"

namespace brelk::log {
namespace {

void write_whole(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

LogWriter::LogWriter(int error_fd, std::optional<LogFile> file)
    : error_fd_(error_fd), formatter_(std::make_unique<LineFormatter>()), file_(std::move(file)) {}

void LogWriter::log(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  {
    std::lock_guard lock(formatter_mutex_);
    formatter_->format(msg, line);
  }
  write_whole(error_fd_, line.data(), line.size());
  if (file_) {
    std::lock_guard lock(file_mutex_);
    write_whole(file_->fd(), line.data(), line.size());
  }
}

void LogWriter::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
  std::lock_guard lock(formatter_mutex_);
  formatter_ = std::move(formatter);
}

}  // namespace brelk::log
