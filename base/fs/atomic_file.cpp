/*
 * Replaces a file in one step, and reads a whole file into a string. The new content goes to a
 * temporary beside the target, is flushed and closed, and only then renamed over it, so a failure
 * before the rename leaves the old file as it was.
 */
#include "base/fs/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace brelk::fs {
namespace {

Error os_error(std::string_view what, const std::filesystem::path& path, int code) {
  return Error(std::string(what) + " " + path.string() + ": " + std::strerror(code));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Gives up ownership, so the destructor does not close the same number again.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

Result<void> write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::filesystem::path temporary = path;
  // Same directory, because rename() cannot cross file systems. The extension is replaced, not
  // appended: "a.json" and "a.txt" share "a.tmp" and must not be written at the same time.
  temporary.replace_extension("tmp");

  // For the owner alone, also when a temporary left by a crash is reused.
  FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (file.get() < 0 || ::fchmod(file.get(), 0600) != 0) {
    return fail(os_error("cannot create", temporary, errno));
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      // A signal interrupted the call before it wrote anything, so the same range is tried again.
      if (errno == EINTR) {
        continue;
      }
      return fail(os_error("cannot write", temporary, errno));
    }
    // write() may take fewer bytes than asked; the loop goes on from there.
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so the name does not move to content still waiting to be written.
  if (::fsync(file.get()) != 0) {
    return fail(os_error("cannot flush", temporary, errno));
  }
  if (::close(file.release()) != 0) {
    return fail(os_error("cannot close", temporary, errno));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return fail(os_error("cannot replace", path, errno));
  }
  return {};
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view text) {
  return write_file_atomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return fail(os_error("cannot open", path, errno));
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    return fail(os_error("cannot read", path, errno));
  }
  return std::move(content).str();
}

}  // namespace brelk::fs
