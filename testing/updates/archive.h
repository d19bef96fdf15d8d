#pragma once

#include <string>
#include <vector>

namespace brelk::testing_updates {

struct ArchiveEntry {
  enum class Type { file, folder, link, hardlink };
  std::string path;
  std::string content{};  // file content, or the link target
  Type type = Type::file;
  int mode = 0644;
};

// A gzip-compressed tar archive holding the entries, in order.
std::string make_tar_gz(const std::vector<ArchiveEntry>& entries);

}  // namespace brelk::testing_updates
