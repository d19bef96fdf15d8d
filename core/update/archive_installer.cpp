/*
 * Builds a complete new program folder beside the installed one and swaps the two, and can start a
 * program in place of the running process. An install copies the old folder, unpacks the package
 * over the copy, checks where the package's links lead, flushes the files and exchanges the
 * folders. The first step that fails ends the install, and a guard object deletes the folder left
 * at the staging name on success and failure alike. The link check has to follow the unpacking,
 * because it resolves links on disk.
 */
#include "core/update/archive_installer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "base/log/log.h"

namespace brelk::update {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::update";

// No set-id bits, no sticky bit, nothing writable by group or others, whatever the package says.
constexpr mode_t kModeMask = 0755;

struct ReadCloser {
  // Reading and writing handles have separate free functions, hence two deleters; with them every
  // early return in unpack releases both handles.
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

// libarchive leaves the text null for some failures (a package cut short among them).
std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

// A relative path that stays inside its root after "." and ".." are applied.
bool stays_inside(const std::filesystem::path& relative) {
  // Absolute paths are refused here for link targets too: joining an absolute target to a folder
  // yields the target alone.
  if (relative.empty() || relative.is_absolute() || relative.has_root_name()) {
    return false;
  }
  // Depth below the root, part by part. "a/../b" goes 1, 0, 1 and passes; "a/../../b" goes 1, 0,
  // -1 and fails at once, even though it would climb down again.
  int depth = 0;
  for (const auto& part : relative) {
    if (part == "..") {
      if (--depth < 0)
        return false;
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  // Zero means the path ends at the root itself, as "a/.." does, and that is refused as well.
  return depth > 0;
}

// `path` (absolute, already resolved) lies strictly below `root`.
bool lies_below(const std::filesystem::path& path, const std::filesystem::path& root) {
  // Compares whole path components, so /opt/app2 does not count as below /opt/app. The root itself
  // fails, since nothing of `path` is left after the match.
  auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end() && path_at != path.end();
}

// Removes the folder whatever happens.
struct RemovedAtEnd {
  std::filesystem::path path;
  ~RemovedAtEnd() {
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
    // Saved before close, which may overwrite errno.
    int error = errno;
    if (fd >= 0)
      ::close(fd);
    return io_failure(fmt::format("cannot flush {}: {}", path.string(), std::strerror(error)));
  }
  ::close(fd);
  return {};
}

struct Unpacked {
  // Counts regular files only; a package of nothing but folders and links ends at zero, which
  // install refuses.
  std::size_t files = 0;
  std::vector<std::filesystem::path> links;  // as written, below the folder
};

// Streams each entry from the package in memory to disk below `folder`. Entries written before a
// failure stay there, so the caller has to discard the folder on error. The links are returned
// unresolved for links_stay_inside.
Outcome<Unpacked> unpack(std::string_view package, const std::filesystem::path& folder,
                         std::uint64_t unpacked_limit) {
  std::unique_ptr<archive, ReadCloser> in(archive_read_new());
  // Any compression libarchive knows is accepted, but tar is the only format enabled.
  archive_read_support_filter_all(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_memory(in.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return failure(FailureKind::io, fmt::format("the package is not an archive: {}", archive_text(in.get())));
  }
  std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
  // Names are checked below and joined to the folder, so the absolute destinations are ours; no entry is
  // written through a link already on disk.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_UNLINK | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  Unpacked unpacked;
  // Never exceeds unpacked_limit, so `unpacked_limit - written` cannot wrap. Comparing a size with
  // that remainder also avoids a sum that could overflow.
  std::uint64_t written = 0;
  auto too_large = [&] {
    return failure(FailureKind::io, fmt::format("the package unpacks to more than {} bytes", unpacked_limit));
  };
  archive_entry* entry = nullptr;
  while (true) {
    int rc = archive_read_next_header(in.get(), &entry);
    if (rc == ARCHIVE_EOF) {
      break;
    }
    // Warnings count as damage too: anything other than OK or the end stops the install.
    if (rc != ARCHIVE_OK) {
      return failure(FailureKind::io,
                     fmt::format("the package archive is damaged: {}", archive_text(in.get())));
    }
    // A missing name becomes an empty path, which stays_inside refuses below.
    std::filesystem::path name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    auto type = archive_entry_filetype(entry);
    bool link = type == AE_IFLNK;
    // Names such as "./" normalise to "." and are skipped, so the package cannot set the mode of
    // the program folder itself.
    if (name.lexically_normal() == "." || name.lexically_normal() == "./") {
      continue;  // the archive's own root
    }
    // The lexical test lets "a/../b" through, but the NODOTDOT option makes archive_write_header
    // refuse it later.
    if (!stays_inside(name) || (type != AE_IFREG && type != AE_IFDIR && !link) ||
        archive_entry_hardlink(entry)) {
      return failure(FailureKind::io,
                     fmt::format("the package holds an entry that cannot be installed: {}", name.string()));
    }
    if (link) {
      const char* target = archive_entry_symlink(entry);
      // A link target is relative to the link's own folder. For "lib/x" pointing to "../../etc"
      // the joined path goes 1, 0, -1 and is refused.
      if (!target || !stays_inside(name.parent_path() / target)) {
        return failure(FailureKind::io,
                       fmt::format("the package holds a link out of the program folder: {}", name.string()));
      }
    }
    // Refuses an entry by its declared size before anything of it is written. With a limit of 1000
    // and nothing written, a 4096 byte entry stops here. The size may be unset, so the blocks are
    // counted below as well.
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > unpacked_limit - written) {
      return too_large();
    }
    // For example 04777 becomes 0755, while 0644 stays as it is.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & kModeMask);
    auto destination = folder / name;
    // From here the entry carries the full destination; `name` keeps the package's own spelling
    // for the messages.
    archive_entry_set_pathname(entry, destination.c_str());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      return failure(FailureKind::io,
                     fmt::format("cannot unpack {}: {}", name.string(), archive_text(out.get())));
    }
    if (type == AE_IFREG) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      // The offset is passed on with each block, so gaps in a sparse file keep their place.
      while ((rc = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        if (size > unpacked_limit - written) {
          return too_large();
        }
        written += size;
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) {
          return failure(FailureKind::io,
                         fmt::format("cannot write {}: {}", name.string(), archive_text(out.get())));
        }
      }
      // The loop ends on any result but OK, and only EOF means that the file's data was complete.
      if (rc != ARCHIVE_EOF) {
        return failure(FailureKind::io, fmt::format("the package archive is damaged at {}: {}", name.string(),
                                                    archive_text(in.get())));
      }
      ++unpacked.files;
    }
    // Only noted here, because a later entry can still change where this link leads.
    if (link) {
      unpacked.links.push_back(destination);
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return failure(FailureKind::io,
                     fmt::format("cannot finish {}: {}", name.string(), archive_text(out.get())));
    }
  }
  // libarchive puts off some folder modes and times until the close, so a failure here means the
  // tree is not finished.
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    return failure(FailureKind::io, fmt::format("cannot finish unpacking: {}", archive_text(out.get())));
  }
  return unpacked;
}

// Each link, followed through every link on its way as the file system resolves it, must end inside the
// folder: a lexical check alone passes chains such as "a/b/l2 -> .." with "l3 -> a/b/l2/../..".
Outcome<void> links_stay_inside(const std::vector<std::filesystem::path>& links,
                                const std::filesystem::path& folder) {
  // `folder` must already be resolved, as lies_below compares text; install builds it from a
  // canonical root.
  for (const auto& link : links) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(link, ec);
    // weakly_canonical accepts a missing tail, so a dangling link passes if it points inside the
    // folder. A noted link that a later entry replaced with a file makes read_symlink fail, and
    // the package is refused.
    auto resolved = ec ? target : std::filesystem::weakly_canonical(link.parent_path() / target, ec);
    if (ec || !lies_below(resolved, folder)) {
      return io_failure(fmt::format("the package holds a link out of the program folder: {}",
                                    link.lexically_relative(folder).string()));
    }
  }
  return {};
}

// The old files go into the new folder as second names where the file system allows (the unpacking
// unlinks a name before it writes one, so the old files' content is never touched), else as copies.
Outcome<void> copy_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  using std::filesystem::copy_options;
  std::error_code ec;
  // copy_symlinks keeps links as links instead of copying what they point to.
  std::filesystem::copy(
      from, to, copy_options::recursive | copy_options::copy_symlinks | copy_options::create_hard_links, ec);
  // The first attempt may have stopped half way, so its entries are cleared before plain copies
  // are made; `to` itself stays.
  if (ec) {
    for (const auto& entry : std::filesystem::directory_iterator(to, ec)) {
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);
    }
    ec.clear();
    std::filesystem::copy(from, to, copy_options::recursive | copy_options::copy_symlinks, ec);
  }
  if (!ec) {
    // mkdtemp makes a folder only its owner can enter. Without the old folder's permissions, other
    // users would lose access to the program after the exchange.
    std::filesystem::permissions(to, std::filesystem::status(from).permissions(), ec);
  }
  if (ec) {
    return io_failure(fmt::format("cannot copy the program folder: {}", ec.message()));
  }
  return {};
}

// Everything is on disk in full before the folders are switched.
Outcome<void> sync_files(const std::filesystem::path& folder) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_regular_file follows links, hence the second test; a link's target inside the folder is
    // reached by its own name.
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
      if (auto synced = sync_file(it->path()); !synced) {
        return synced;
      }
    }
  }
  // The loop stops both at the end and on an error; `ec` tells the two apart.
  if (ec) {
    return io_failure(fmt::format("cannot list the new program folder: {}", ec.message()));
  }
  return {};
}

}  // namespace

Outcome<void> ArchiveInstaller::install(const Update& update, std::string_view package) {
  std::error_code ec;
  // Resolves links in the configured path, so the exchange acts on the real folder and not on a
  // link to it.
  const auto root = std::filesystem::canonical(install_dir_, ec);
  if (ec) {
    return io_failure(
        fmt::format("cannot find the program folder {}: {}", install_dir_.string(), ec.message()));
  }
  // The new program is made in full beside the old one, from a copy of it, and takes its place in one
  // rename; the old files are never touched before that.
  std::string pattern = (root.parent_path() / ("." + root.filename().string() + ".update-XXXXXX")).string();
  // mkdtemp replaces the X characters in `pattern` itself, which then holds the real name. The
  // folder shares the root's parent because a rename cannot cross file systems.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return io_failure(
        fmt::format("cannot create a folder beside {}: {}", root.string(), std::strerror(errno)));
  }
  // Declared once the folder exists, so every return from here on removes it.
  RemovedAtEnd next{pattern};
  if (auto copied = copy_folder(root, next.path); !copied) {
    return copied;
  }
  auto unpacked = unpack(package, next.path, unpacked_limit_);
  if (!unpacked) {
    return std::unexpected(unpacked.error());
  }
  if (unpacked->files == 0) {
    return io_failure("the package holds no files");
  }
  if (auto inside = links_stay_inside(unpacked->links, next.path); !inside) {
    return inside;
  }
  if (auto synced = sync_files(next.path); !synced) {
    return synced;
  }
  // After the exchange the old folder sits at the new one's name and goes with it.
  if (::renameat2(AT_FDCWD, next.path.c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE) != 0) {
    return io_failure(
        fmt::format("cannot put the new program in place of {}: {}", root.string(), std::strerror(errno)));
  }
  LOG_INFO("update: installed {} ({} files) into {}", update.version, unpacked->files, root.string());
  return {};
}

// Each argument in the file ends with a NUL, so "a", NUL, NUL, "b", NUL gives "a", an empty
// argument and "b". An unreadable file gives an empty list.
std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    // Without a closing NUL the rest of the text is taken as the last argument.
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return args;
}

Failure restart_program(const std::filesystem::path& program) {
  auto args = process_arguments();
  // Holds pointers into the strings of `args`, which must stay alive and unchanged until execv.
  // execv also needs the null pointer at the end.
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  LOG_INFO("update: restarting {}", program.string());
  // The waits grow by 20 ms each. Twenty tries have 19 waits between them, 3.8 seconds in all,
  // before ETXTBSY is given up on.
  const int error = exec_retrying_busy(
      [&] {
        ::execv(program.c_str(), argv.data());
        return errno;
      },
      [](int attempt) { std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt)); }, 20);
  return Failure{FailureKind::io,
                 fmt::format("cannot restart {}: {}", program.string(), std::strerror(error))};
}

// With `attempts` below 1, `exec` is not called and the result is 0.
int exec_retrying_busy(const std::function<int()>& exec, const std::function<void(int)>& wait, int attempts) {
  int error = 0;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    error = exec();
    // The second condition skips the wait after the last try, when nothing would follow it.
    if (error != ETXTBSY || attempt == attempts) {
      break;
    }
    wait(attempt);
  }
  return error;
}

}  // namespace brelk::update
