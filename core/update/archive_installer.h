#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/update/installer.h"

namespace brelk::update {

// Installs a package that is an archive (tar, optionally compressed) of the program's installed files,
// relative to the install folder. A copy of the install folder is made beside it, the package is unpacked
// into the copy, and the copy takes the folder's place in one rename, so a bad or truncated package, or
// any failure on the way, leaves the installed files as they were. Entries that would land outside the
// folder (absolute paths, "..", links that lead out once every link is followed, paths through links),
// entries other than files, folders and links, and packages that unpack to more than the limit fail
// the install. Modes lose set-id bits and write access for others.
class ArchiveInstaller final : public Installer {
 public:
  static constexpr std::uint64_t kUnpackedLimit = std::uint64_t{1} << 30;

  explicit ArchiveInstaller(std::filesystem::path install_dir, std::uint64_t unpacked_limit = kUnpackedLimit)
      : install_dir_(std::move(install_dir)), unpacked_limit_(unpacked_limit) {}

  Outcome<void> install(const Update& update, std::string_view package) override;

 private:
  std::filesystem::path install_dir_;
  std::uint64_t unpacked_limit_;
};

// Ends this process by starting `program` in its place, with the same arguments. Returns only when that
// cannot be done. The path is the one the program was started from: after an install the running file
// lives on only in the replaced folder.
Failure restart_program(const std::filesystem::path& program);

// Runs `exec` (which returns only on failure, with its errno) again while it fails with ETXTBSY, up to
// `attempts` times, calling `wait` with the attempt's number between tries; gives the last errno. A
// file just written is "busy" while a process another thread forked at that moment still holds its
// descriptor, until that child execs: a moment, which load stretches.
int exec_retrying_busy(const std::function<int()>& exec, const std::function<void(int)>& wait, int attempts);

// The arguments this process was started with (from /proc/self/cmdline).
std::vector<std::string> process_arguments();

}  // namespace brelk::update
