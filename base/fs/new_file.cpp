/*
 * Saves bytes under a name chosen elsewhere, as a newly created file. The writer uses the name as
 * given, so a name from outside goes through safe_file_name first. It then tries numbered
 * candidates until the system creates one exclusively, and writes through the open descriptor. The
 * file system alone decides whether a name is taken, at the moment of creation, so two writers at
 * once end up with different files.
 */
#include "base/fs/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text/text.h"

namespace brelk::fs {
namespace {

constexpr std::string_view kReplaced = "\"*/:<>?\\|";

// The longest prefix of `text` of at most `bytes` bytes that ends on a UTF-8 character boundary.
std::string_view cut_bytes(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) {
    return text;
  }
  // text[end] is the first byte left out; if it is a continuation byte (10xxxxxx), the cut falls
  // inside a character. With two-byte letters and a limit of 3, text[3] is such a byte and the cut
  // moves back to 2.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end);
}

// Owns one descriptor and closes it on every return path. A negative value is a failed open and is
// left alone. Copying is barred, since two owners would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string errno_text(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// A write may take fewer bytes than offered, so the rest is offered again. On false, errno still
// holds the cause.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string safe_file_name(std::string_view offered) {
  std::string safe;
  safe.reserve(offered.size());
  for (std::size_t i = 0; i < offered.size(); ++i) {
    const auto byte = static_cast<unsigned char>(offered[i]);
    // C1 controls are the byte pairs C2 80 to C2 9F; both bytes become a single "_". Other bytes
    // from 0x80 up are kept, so letters outside ASCII survive.
    const bool c1 = byte == 0xC2 && i + 1 < offered.size() &&
                    static_cast<unsigned char>(offered[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(offered[i + 1]) <= 0x9F;
    if (c1) {
      safe += '_';
      ++i;
    } else if (byte < 0x20 || byte == 0x7F || kReplaced.find(offered[i]) != std::string_view::npos) {
      safe += '_';
    } else {
      safe += offered[i];
    }
  }
  // This comes after the replacement: "../x" is ".._x" by now, still starts with a dot and becomes
  // "brelk-.._x".
  if (text::trim_white_space(safe).empty() || safe.starts_with('.')) {
    safe.insert(0, "brelk-");
  }
  return safe;
}

std::pair<std::string, std::string> split_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return {name, ""};
  }
  return {name.substr(0, dot), name.substr(dot)};
}

std::string numbered_name(const std::string& name, std::uint64_t counter) {
  auto [stem, extension] = split_extension(name);
  const std::string suffix = counter == 0 ? "" : " (" + std::to_string(counter) + ")";
  if (stem.size() + suffix.size() + extension.size() <= kMaxFileNameBytes) {
    return stem + suffix + extension;
  }
  // No byte is left for the stem here. With " (1)" and a 301-byte extension, 251 bytes of the
  // whole name are kept and the number follows, so candidates still differ.
  if (suffix.size() + extension.size() >= kMaxFileNameBytes) {
    // An extension too long to keep is cut with the rest.
    return std::string(cut_bytes(name, kMaxFileNameBytes - suffix.size())) + suffix;
  }
  return std::string(cut_bytes(stem, kMaxFileNameBytes - suffix.size() - extension.size())) + suffix +
         extension;
}

Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder, const std::string& name,
                                             std::string_view bytes) {
  const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    return fail(errno_text(folder.string(), errno));
  }
  for (std::uint64_t counter = 0;; ++counter) {
    const std::string candidate = numbered_name(name, counter);
    // O_EXCL fails with EEXIST for any existing entry, even a dangling link, so testing and
    // creating are one step. Opening relative to `dir` keeps all tries in the same folder, even if
    // its path is renamed meanwhile.
    const Descriptor file(
        ::openat(dir.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0) {
      if (errno == EEXIST) {
        continue;
      }
      return fail(errno_text((folder / candidate).string(), errno));
    }
    if (!write_all(file.get(), bytes)) {
      // unlinkat may overwrite errno, so the cause of the failed write is kept first.
      const int error = errno;
      ::unlinkat(dir.get(), candidate.c_str(), 0);
      return fail(errno_text((folder / candidate).string(), error));
    }
    return folder / candidate;
  }
}

}  // namespace brelk::fs
