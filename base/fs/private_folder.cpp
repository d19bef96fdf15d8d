#include "base/fs/private_folder.h"

#include <sys/stat.h>

#include <cerrno>

namespace brelk::fs {

std::error_code create_private_folder(const std::filesystem::path& folder) {
  if (folder.empty()) {
    return {};
  }
  std::error_code error;
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (std::filesystem::is_directory(partial, error)) {
      continue;
    }
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return {errno, std::generic_category()};
    }
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  return error;
}

}  // namespace brelk::fs
