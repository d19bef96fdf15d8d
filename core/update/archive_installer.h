#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/update/installer.h"

namespace brelk::update {

// Installs a package that is an archive (tar, optionally compressed) of the program's installed files,
// relative to the install folder. Everything is unpacked into a staging folder inside the install folder
// first; only when the whole archive unpacked cleanly are the files renamed over the old ones, so a bad
// or truncated package leaves the installed files as they were. Entries that would land outside the
// folder (absolute paths, "..", links pointing out) and entries other than files, folders and links
// fail the install.
class ArchiveInstaller final : public Installer {
 public:
  explicit ArchiveInstaller(std::filesystem::path install_dir) : install_dir_(std::move(install_dir)) {}

  Outcome<void> install(const Update& update, std::string_view package) override;

 private:
  std::filesystem::path install_dir_;
};

// Ends this process by starting the program again in its place, with the same arguments. Returns only
// when that cannot be done.
Failure restart_program();

// The arguments this process was started with (from /proc/self/cmdline).
std::vector<std::string> process_arguments();

}  // namespace brelk::update
