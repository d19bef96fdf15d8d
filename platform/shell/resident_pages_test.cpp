#include "platform/shell/resident_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace brelk::shell {
namespace {

constexpr std::size_t kSize = 64 * 4096;

// The resident kilobytes of this process's mapping that starts at `start`.
long resident_kib(const void* start) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long from = 0;
    if (std::sscanf(line.c_str(), "%lx-", &from) == 1 && line.find(' ') != std::string::npos &&
        line.find('-') < line.find(' ')) {
      inside = from == reinterpret_cast<unsigned long>(start);
      continue;
    }
    long kib = 0;
    if (inside && std::sscanf(line.c_str(), "Rss: %ld kB", &kib) == 1) {
      return kib;
    }
  }
  return -1;
}

std::vector<std::uint8_t> pattern() {
  std::vector<std::uint8_t> bytes(kSize);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{7});
  return bytes;
}

// A read-only mapping of a file, as the executable's embedded data is.
class FileMapping {
 public:
  explicit FileMapping(const std::vector<std::uint8_t>& bytes) {
    char name[] = "/tmp/resident-pages-XXXXXX";
    fd_ = mkstemp(name);
    unlink(name);
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    fdatasync(fd_);  // clean pages, as those read from the executable are
    data_ = mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd_, 0);
  }
  ~FileMapping() {
    munmap(data_, kSize);
    close(fd_);
  }
  std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(data_), kSize}; }

 private:
  int fd_ = -1;
  void* data_ = nullptr;
};

TEST(ResidentPages, FileDataLeavesTheProcessAndReadsBackTheSame) {
  const auto expected = pattern();
  const FileMapping mapping(expected);
  const auto bytes = mapping.bytes();
  ASSERT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
  ASSERT_GT(resident_kib(bytes.data()), 0);

  release_resident_pages(bytes);

  EXPECT_EQ(resident_kib(bytes.data()), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST(ResidentPages, PartOfAPageReleasesWholePagesAndKeepsEveryByte) {
  const auto expected = pattern();
  const FileMapping mapping(expected);
  const auto bytes = mapping.bytes();
  ASSERT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);

  release_resident_pages(bytes.subspan(100, 3 * 4096));

  EXPECT_LT(resident_kib(bytes.data()), static_cast<long>(kSize / 1024));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST(ResidentPages, HeapDataKeepsItsContents) {
  const auto expected = pattern();
  const auto copy = expected;
  release_resident_pages(copy);
  release_resident_pages({});
  EXPECT_EQ(copy, expected);
}

}  // namespace
}  // namespace brelk::shell
