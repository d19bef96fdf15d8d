#include "base/log/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/env/env.h"
#include "base/fs/private_folder.h"

namespace brelk::log {
namespace fs = std::filesystem;

std::filesystem::path log_file_path() {
  fs::path base;
  if (auto local = env::get("LOCALAPPDATA")) {
    base = *local;
  } else if (auto home = env::get("HOME")) {
    base = fs::path(*home) / ".local" / "share";
  } else {
    std::error_code error;
    base = fs::temp_directory_path(error);
    if (error) {
      base = "/tmp";
    }
  }
  return base / "Zorv Brelk" / "logs" / "brelk.log";
}

LogFile::LogFile(LogFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LogFile::~LogFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

std::optional<LogFile> LogFile::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return std::nullopt;
  }
  // A log written by an older version may still be open to others.
  ::fchmod(fd, 0600);
  // Failing to take the lock only costs the protection against a second start's rotation.
  ::flock(fd, LOCK_SH | LOCK_NB);
  return LogFile(fd);
}

namespace {

// True when another process holds the file open as its log. Rotating it then would leave that
// process writing into brelk.old.log, which the next rotation throws away.
bool in_use_by_another_instance(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bool in_use = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also drops the lock when it was taken
  return in_use;
}

}  // namespace

void rotate_if_large(const std::filesystem::path& path) {
  std::error_code error;
  std::uintmax_t size = fs::file_size(path, error);
  if (error || size <= kRotateAbove || in_use_by_another_instance(path)) {
    return;
  }
  fs::rename(path, path.parent_path() / "brelk.old.log", error);
}

std::optional<LogFile> prepare_log_file(const std::filesystem::path& path) {
  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (brelk::fs::create_private_folder(folder)) {
    return std::nullopt;
  }
  rotate_if_large(path);
  return LogFile::open(path);
}

}  // namespace brelk::log
