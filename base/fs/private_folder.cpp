/*
 * Creates folders and files with access for the owner alone. Both functions set the mode again at
 * the end, because the mode given to mkdir or open does not change something that already exists.
 */
#include "base/fs/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // EEXIST is let through because another process may create the folder between the test and
    // this call.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return {errno, std::generic_category()};
    }
  }
  // Parents that were already there keep their mode. On success this also clears any error left by
  // is_directory.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  return error;
}

std::error_code create_private_file(const std::filesystem::path& file) {
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    return {errno, std::generic_category()};
  }
  std::error_code error;
  if (::fchmod(descriptor, 0600) != 0) {
    error = {errno, std::generic_category()};
  }
  ::close(descriptor);
  return error;
}

}  // namespace brelk::fs
