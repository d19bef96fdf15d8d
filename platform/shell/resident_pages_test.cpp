/*
 * Counts through the kernel's page map which pages of a range are in memory around a call of
 * release_resident_pages, and checks that the bytes still read the same. Each range counted is
 * touched or filled first and counted before sum() reads it again, since reading brings released
 * pages back.
 */
#include "platform/shell/resident_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

namespace brelk::shell {
namespace {

// The counts presume system pages of this size, while release_resident_pages asks the system for
// its own.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kPages = 16;

constexpr std::array<std::uint8_t, kPages * kPage> pattern() {
  std::array<std::uint8_t, kPages * kPage> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast keeps the value modulo 256: index 36 gives 255, index 37 gives 262 and so 6.
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  return bytes;
}

// Read-only data of this executable, as the embedded front-end is of the program.
alignas(kPage) constexpr std::array<std::uint8_t, kPages* kPage> kEmbedded = pattern();

// How many of the pages of `bytes` this process has in memory.
std::size_t present_pages(std::span<const std::uint8_t> bytes) {
  const int pagemap = open("/proc/self/pagemap", O_RDONLY);
  std::size_t present = 0;
  const auto first = reinterpret_cast<std::uintptr_t>(bytes.data()) / kPage;
  for (std::size_t i = 0; i < (bytes.size() + kPage - 1) / kPage; ++i) {
    std::uint64_t entry = 0;
    // The page map holds one 64-bit entry per virtual page, found at the page number times 8; bit
    // 63 says the page is in memory. A failed read counts as not present.
    if (pread(pagemap, &entry, sizeof entry, static_cast<off_t>((first + i) * sizeof entry)) ==
        static_cast<ssize_t>(sizeof entry)) {
      present += (entry >> 63) & 1U;
    }
  }
  close(pagemap);
  return present;
}

std::uint64_t sum(std::span<const std::uint8_t> bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), std::uint64_t{0});
}

TEST(ResidentPages, TheExecutablesReadOnlyDataLeavesMemoryAndReadsBackTheSame) {
  const std::span<const std::uint8_t> embedded(kEmbedded);
  const auto expected = sum(pattern());
  ASSERT_EQ(sum(embedded), expected);  // every page touched
  ASSERT_EQ(present_pages(embedded), kPages);

  release_resident_pages(embedded);

  EXPECT_EQ(present_pages(embedded), 0U);
  EXPECT_EQ(sum(embedded), expected);
}

TEST(ResidentPages, OnlyWholePagesGo) {
  const std::span<const std::uint8_t> embedded(kEmbedded);
  ASSERT_NE(sum(embedded), 0U);

  // Bytes 100 to 12388: the start rounds up to 4096 and the end down to 12288.
  release_resident_pages(embedded.subspan(100, 3 * kPage));  // pages 1 and 2 whole, 0 and 3 in part

  EXPECT_EQ(present_pages(embedded.subspan(0, kPage)), 1U);
  EXPECT_EQ(present_pages(embedded.subspan(kPage, 2 * kPage)), 0U);
  EXPECT_EQ(present_pages(embedded.subspan(3 * kPage, kPage)), 1U);
  EXPECT_EQ(sum(embedded), sum(pattern()));
}

TEST(ResidentPages, MemoryOutsideTheExecutableKeepsItsPagesAndItsContents) {
  const auto bytes = pattern();
  const std::vector<std::uint8_t> heap(bytes.begin(), bytes.end());
  void* mapped = mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  std::span<std::uint8_t> anonymous(static_cast<std::uint8_t*>(mapped), bytes.size());
  // Private anonymous pages would come back as zeros if dropped, which the last sum would show.
  std::ranges::copy(bytes, anonymous.begin());

  release_resident_pages(heap);
  release_resident_pages(anonymous);
  release_resident_pages({});

  EXPECT_EQ(sum(heap), sum(bytes));
  EXPECT_EQ(present_pages(anonymous), kPages);
  EXPECT_EQ(sum(anonymous), sum(bytes));
  munmap(mapped, bytes.size());
}

}  // namespace
}  // namespace brelk::shell
