#include "platform/shell/resident_pages.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace brelk::shell {

namespace {

struct Pages {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  bool read_only_of_executable = false;
};

int find_in_executable(dl_phdr_info* info, std::size_t, void* data) {
  auto* pages = static_cast<Pages*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& segment = info->dlpi_phdr[i];
    // A writable segment holds relocated data (read-only after start-up included): its pages are no
    // longer what the file holds.
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) {
      continue;
    }
    const std::uintptr_t from = info->dlpi_addr + segment.p_vaddr;
    if (pages->start >= from && pages->end <= from + segment.p_memsz) {
      pages->read_only_of_executable = true;
    }
  }
  return 1;  // the first object is the executable
}

}  // namespace

void release_resident_pages(std::span<const std::uint8_t> bytes) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // Whole pages only: a page shared with other data stays.
  Pages pages{(reinterpret_cast<std::uintptr_t>(bytes.data()) + page - 1) & ~(page - 1),
              reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size()) & ~(page - 1)};
  if (pages.start >= pages.end) {
    return;
  }
  dl_iterate_phdr(&find_in_executable, &pages);
  if (pages.read_only_of_executable) {
    (void)madvise(reinterpret_cast<void*>(pages.start), pages.end - pages.start, MADV_DONTNEED);
  }
}

}  // namespace brelk::shell
