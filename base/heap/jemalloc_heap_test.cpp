#include <gtest/gtest.h>
#include <jemalloc/jemalloc.h>

#include <array>
#include <cstdint>
#include <future>
#include <string>
#include <thread>

namespace brelk::heap {
namespace {

// What every thread's cache holds now, in bytes.
std::size_t cached_by_threads() {
  std::uint64_t epoch = 1;
  std::size_t size = sizeof(epoch);
  mallctl("epoch", &epoch, &size, &epoch, size);
  std::size_t bytes = 0;
  size = sizeof(bytes);
  const std::string name = "stats.arenas." + std::to_string(MALLCTL_ARENAS_ALL) + ".tcache_bytes";
  EXPECT_EQ(mallctl(name.c_str(), &bytes, &size, nullptr, 0), 0);
  return bytes;
}

TEST(JemallocHeap, AThreadGoneIdleKeepsAtMostTwentyFreedBlocksOfASmallSize) {
  constexpr std::size_t kBlock = 64;
  std::size_t before = 0;
  std::promise<void> freed;
  std::promise<void> measured;
  std::thread idle([&] {
    before = cached_by_threads();
    std::array<void*, 200> blocks{};
    for (void*& block : blocks)
      block = mallocx(kBlock, 0);
    for (void* block : blocks)
      dallocx(block, 0);
    freed.set_value();
    measured.get_future().wait();  // idle, its cache as the frees left it
  });
  freed.get_future().wait();
  const std::size_t after = cached_by_threads();
  measured.set_value();
  idle.join();
  // Twenty of the blocks and what the reading itself freed; with 200 slots the cache kept some 180.
  EXPECT_LE(after - before, 40 * kBlock);
}

}  // namespace
}  // namespace brelk::heap
