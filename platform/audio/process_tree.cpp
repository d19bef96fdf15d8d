#include "platform/audio/process_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <sstream>
#include <string>
#include <unordered_set>

namespace brelk::audio {

namespace {

// The whole of a small /proc file. Plain system calls: a process that ends while its file is read makes
// the read fail (ESRCH), which the standard streams would turn into an exception.
bool read_small_file(const std::filesystem::path& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  char buffer[1024];
  ssize_t n = 0;
  text.clear();
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return n == 0;
}

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold spaces and parentheses, so the fields
// are read after the last ')'.
bool read_parent(const std::filesystem::path& stat_path, std::uint32_t& parent) {
  std::string text;
  if (!read_small_file(stat_path, text)) {
    return false;
  }
  auto close = text.rfind(')');
  if (close == std::string::npos) {
    return false;
  }
  std::istringstream fields(text.substr(close + 1));
  std::string state;
  std::uint32_t ppid = 0;
  if (!(fields >> state >> ppid)) {
    return false;
  }
  parent = ppid;
  return true;
}

}  // namespace

ParentMap read_parent_map() {
  ParentMap parents;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::uint32_t pid = 0;
    auto [ptr, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err != std::errc() || ptr != name.data() + name.size()) {
      continue;
    }
    std::uint32_t parent = 0;
    if (read_parent(it->path() / "stat", parent)) {
      parents[pid] = parent;
    }
  }
  return parents;
}

bool in_parent_chain(std::uint32_t start, std::uint32_t wanted, const ParentMap& parents) {
  std::unordered_set<std::uint32_t> seen;
  std::uint32_t current = start;
  while (current != 0 && seen.insert(current).second) {
    if (current == wanted) {
      return true;
    }
    auto it = parents.find(current);
    if (it == parents.end()) {
      return false;
    }
    current = it->second;
  }
  return false;
}

}  // namespace brelk::audio
