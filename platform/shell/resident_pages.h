#pragma once

#include <cstdint>
#include <span>

namespace brelk::shell {

// Asks the kernel to take back the pages holding `bytes` from this process. Their contents stay what
// they were: read-only data of the executable is read again from the file when next touched, and
// memory the kernel cannot reclaim is left as it is. For data read once and rarely again, such as the
// compressed front-end files once served.
void release_resident_pages(std::span<const std::uint8_t> bytes);

}  // namespace brelk::shell
