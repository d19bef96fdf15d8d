#include "platform/shell/resident_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace brelk::shell {

void release_resident_pages(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return;
  }
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data()) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size());
  // Page-out, unlike "don't need", never changes what the memory holds; a kernel without it (before
  // 5.4) refuses, and the pages simply stay.
  (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT);
}

}  // namespace brelk::shell
