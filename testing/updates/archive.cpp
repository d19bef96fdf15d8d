/*
 * Builds a gzip-compressed tar in memory with libarchive: it configures the writer, emits a header
 * for each entry plus data for regular files, then closes the writer and trims the buffer to the
 * bytes produced.
 */
#include "testing/updates/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace brelk::testing_updates {

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  std::unique_ptr<archive, decltype(&archive_write_free)> out(archive_write_new(), archive_write_free);
  archive_write_set_format_pax_restricted(out.get());
  archive_write_add_filter_gzip(out.get());
  // The compressed archive has to fit in these 1 << 22 = 4,194,304 bytes, as the buffer does not
  // grow. libarchive keeps the number of bytes written in used.
  std::string buffer(1 << 22, '\0');
  size_t used = 0;
  if (archive_write_open_memory(out.get(), buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    std::fprintf(stderr, "make_tar_gz: %s\n", archive_error_string(out.get()));
    std::abort();
  }
  for (const auto& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.path.c_str());
    // The default of 0644 applies to folders too, so one that must be entered after unpacking
    // needs an explicit mode such as 0755.
    archive_entry_set_perm(entry.get(), static_cast<mode_t>(e.mode));
    switch (e.type) {
      case ArchiveEntry::Type::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // Tar stores the size in the header, so it must be known before the header is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.content.size()));
        break;
      case ArchiveEntry::Type::folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case ArchiveEntry::Type::link:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.content.c_str());
        break;
      case ArchiveEntry::Type::hardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.content.c_str());
        break;
    }
    archive_write_header(out.get(), entry.get());
    if (e.type == ArchiveEntry::Type::file) {
      archive_write_data(out.get(), e.content.data(), e.content.size());
    }
  }
  // Closing flushes the end of the tar and gzip streams, so used is final only after it.
  archive_write_close(out.get());
  buffer.resize(used);
  return buffer;
}

}  // namespace brelk::testing_updates
