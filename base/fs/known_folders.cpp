/*
 * Finds the user's folders from environment variables and the user-dirs.dirs file, without
 * creating any. An empty variable counts as unset throughout. The documents and downloads lookups
 * share one parser for the configured folders and fall back to the home folder when what they
 * found is not a directory.
 */
#include "base/fs/known_folders.h"

#include <fstream>
#include <string>

#include "base/env/env.h"

namespace brelk::fs {
namespace {

constexpr std::string_view kAppFolder = "org.zorv.brelk";

std::optional<std::filesystem::path> non_empty_env(std::string_view name) {
  auto value = env::get(name);
  if (!value || value->empty()) {
    return std::nullopt;
  }
  return std::filesystem::path(*value);
}

// Reads one folder (XDG_DOCUMENTS_DIR, ...) from user-dirs.dirs ("$HOME/Documents" form).
std::optional<std::filesystem::path> folder_from_user_dirs(const std::filesystem::path& home,
                                                           std::string_view name) {
  auto config = non_empty_env("XDG_CONFIG_HOME").value_or(home / ".config");
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  const std::string key = std::string(name) + "=\"";
  while (std::getline(in, line)) {
    if (!line.starts_with(key) || !line.ends_with("\"")) {
      continue;
    }
    // The key already includes the opening quote, and the last character is the closing one. With
    // home /home/u, the line XDG_DOWNLOAD_DIR="$HOME/Files" gives $HOME/Files and then
    // /home/u/Files.
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.starts_with("$HOME")) {
      value = home.string() + value.substr(5);
    }
    // An empty or relative value counts as no setting, and later lines with the same key are not
    // looked at. A missing file yields no lines and ends in nullopt too.
    if (value.empty() || value.front() != '/') {
      return std::nullopt;
    }
    return std::filesystem::path(value);
  }
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> app_data_dir() {
  // A relative value is passed over in favour of HOME, so it is never resolved against the working
  // directory.
  if (auto config = non_empty_env("XDG_CONFIG_HOME"); config && config->is_absolute()) {
    return *config / kAppFolder;
  }
  if (auto home = non_empty_env("HOME")) {
    return *home / ".config" / kAppFolder;
  }
  return fail("no application data folder: neither XDG_CONFIG_HOME nor HOME is set");
}

std::optional<std::filesystem::path> documents_dir() {
  auto home = non_empty_env("HOME");
  if (!home) {
    return std::nullopt;
  }
  if (auto documents = folder_from_user_dirs(*home, "XDG_DOCUMENTS_DIR");
      documents && std::filesystem::is_directory(*documents)) {
    return documents;
  }
  return home;
}

Result<std::filesystem::path> downloads_dir() {
  auto home = non_empty_env("HOME");
  if (!home) {
    return fail("no profile folder: HOME is not set");
  }
  auto downloads = folder_from_user_dirs(*home, "XDG_DOWNLOAD_DIR").value_or(*home / "Downloads");
  if (std::filesystem::is_directory(downloads)) {
    return downloads;
  }
  return *home;
}

}  // namespace brelk::fs
