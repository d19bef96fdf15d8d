#include "core/update/archive_installer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/log/log.h"

namespace brelk::update {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::update";

struct ReadCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

// A relative path that stays inside its root after "." and ".." are applied.
bool stays_inside(const std::filesystem::path& relative) {
  if (relative.empty() || relative.is_absolute() || relative.has_root_name()) {
    return false;
  }
  int depth = 0;
  for (const auto& part : relative) {
    if (part == "..") {
      if (--depth < 0)
        return false;
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  return depth > 0;
}

// Removes the staging folder whatever happens.
struct Staging {
  std::filesystem::path path;
  ~Staging() {
    if (!path.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
};

Outcome<void> io_failure(std::string message) {
  return failure(FailureKind::io, std::move(message));
}

Outcome<void> sync_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    int error = errno;
    if (fd >= 0)
      ::close(fd);
    return io_failure(fmt::format("cannot flush {}: {}", path.string(), std::strerror(error)));
  }
  ::close(fd);
  return {};
}

Outcome<std::size_t> unpack(std::string_view package, const std::filesystem::path& staging) {
  std::unique_ptr<archive, ReadCloser> in(archive_read_new());
  archive_read_support_filter_all(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_memory(in.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return failure(FailureKind::io,
                   fmt::format("the package is not an archive: {}", archive_error_string(in.get())));
  }
  std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
  // Names are checked below and joined to the staging folder, so the absolute destinations are ours.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  std::size_t files = 0;
  archive_entry* entry = nullptr;
  while (true) {
    int rc = archive_read_next_header(in.get(), &entry);
    if (rc == ARCHIVE_EOF) {
      break;
    }
    if (rc != ARCHIVE_OK) {
      return failure(FailureKind::io,
                     fmt::format("the package archive is damaged: {}", archive_error_string(in.get())));
    }
    std::filesystem::path name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    auto type = archive_entry_filetype(entry);
    bool link = type == AE_IFLNK;
    if (name.lexically_normal() == "." || name.lexically_normal() == "./") {
      continue;  // the archive's own root
    }
    if (!stays_inside(name) || (type != AE_IFREG && type != AE_IFDIR && !link) ||
        archive_entry_hardlink(entry)) {
      return failure(FailureKind::io,
                     fmt::format("the package holds an entry that cannot be installed: {}", name.string()));
    }
    if (link) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !stays_inside(name.parent_path() / target)) {
        return failure(FailureKind::io,
                       fmt::format("the package holds a link out of the program folder: {}", name.string()));
      }
    }
    auto destination = staging / name;
    archive_entry_set_pathname(entry, destination.c_str());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      return failure(FailureKind::io,
                     fmt::format("cannot unpack {}: {}", name.string(), archive_error_string(out.get())));
    }
    if (type == AE_IFREG) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      while ((rc = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) {
          return failure(FailureKind::io,
                         fmt::format("cannot write {}: {}", name.string(), archive_error_string(out.get())));
        }
      }
      if (rc != ARCHIVE_EOF) {
        return failure(FailureKind::io, fmt::format("the package archive is damaged at {}: {}", name.string(),
                                                    archive_error_string(in.get())));
      }
      ++files;
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return failure(FailureKind::io,
                     fmt::format("cannot finish {}: {}", name.string(), archive_error_string(out.get())));
    }
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    return failure(FailureKind::io,
                   fmt::format("cannot finish unpacking: {}", archive_error_string(out.get())));
  }
  return files;
}

}  // namespace

Outcome<void> ArchiveInstaller::install(const Update& update, std::string_view package) {
  std::string pattern = (install_dir_ / ".brelk-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return io_failure(
        fmt::format("cannot create a staging folder in {}: {}", install_dir_.string(), std::strerror(errno)));
  }
  Staging staging{pattern};
  auto files = unpack(package, staging.path);
  if (!files) {
    return std::unexpected(files.error());
  }
  if (*files == 0) {
    return io_failure("the package holds no files");
  }
  // Everything is on disk in full before the first old file is replaced.
  std::vector<std::filesystem::path> staged;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(staging.path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_symlink() || it->is_regular_file()) {
      staged.push_back(it->path());
    }
  }
  if (ec) {
    return io_failure(fmt::format("cannot list the unpacked package: {}", ec.message()));
  }
  for (const auto& path : staged) {
    if (!std::filesystem::is_symlink(path)) {
      if (auto synced = sync_file(path); !synced) {
        return synced;
      }
    }
  }
  for (const auto& path : staged) {
    auto target = install_dir_ / path.lexically_relative(staging.path);
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec || std::rename(path.c_str(), target.c_str()) != 0) {
      return io_failure(fmt::format("cannot replace {}: {}", target.string(),
                                    ec ? ec.message() : std::string(std::strerror(errno))));
    }
  }
  LOG_INFO("update: installed {} ({} files) into {}", update.version, staged.size(), install_dir_.string());
  return {};
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return args;
}

Failure restart_program() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return Failure{FailureKind::io, "cannot find the running program: " + ec.message()};
  }
  // The link names the replaced file as "<path> (deleted)"; the new program sits at the same path.
  auto path = exe.string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) {
    path.resize(path.size() - kDeleted.size());
  }
  auto args = process_arguments();
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  LOG_INFO("update: restarting {}", path);
  ::execv(path.c_str(), argv.data());
  return Failure{FailureKind::io, fmt::format("cannot restart {}: {}", path, std::strerror(errno))};
}

}  // namespace brelk::update
