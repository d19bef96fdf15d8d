#pragma once

#include <cstdint>
#include <span>

namespace brelk::shell {

// Drops this process's pages of `bytes` when they are read-only data of the executable itself (never
// written, so the file holds exactly what they held): they are read again from the file when next
// touched. Anything else is left as it is. For data read once and rarely again, such as the compressed
// front-end files once served.
void release_resident_pages(std::span<const std::uint8_t> bytes);

}  // namespace brelk::shell
