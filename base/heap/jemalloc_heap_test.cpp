#include <gtest/gtest.h>
#include <jemalloc/jemalloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/heap/separate_arena.h"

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

unsigned arena_of(void* block) {
  unsigned arena = 0;
  std::size_t size = sizeof(arena);
  EXPECT_EQ(mallctl("arenas.lookup", &arena, &size, &block, sizeof(block)), 0);
  return arena;
}

// Blocks made in the scope come from an arena of their own, blocks made after it from the thread's arena
// again; the first few of each can come from what the thread's cache already held.
TEST(JemallocHeap, BlocksMadeInASeparateArenaScopeComeFromAnArenaOfTheirOwn) {
  constexpr std::size_t kBlocks = 400;
  void* before = mallocx(64, 0);
  const unsigned usual = arena_of(before);
  std::vector<void*> inside;
  {
    SeparateArenaScope separate;
    for (std::size_t i = 0; i < kBlocks; ++i)
      inside.push_back(mallocx(64, 0));
  }
  std::vector<void*> after;
  for (std::size_t i = 0; i < kBlocks; ++i)
    after.push_back(mallocx(64, 0));
  std::map<unsigned, std::size_t> inside_by_arena;
  for (void* block : inside)
    ++inside_by_arena[arena_of(block)];
  std::size_t after_in_usual = 0;
  for (void* block : after)
    after_in_usual += arena_of(block) == usual ? 1 : 0;
  ASSERT_FALSE(inside_by_arena.empty());
  const auto [separate_arena, count] =
      *std::max_element(inside_by_arena.begin(), inside_by_arena.end(),
                        [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_NE(separate_arena, usual);
  EXPECT_GE(count, kBlocks - 40);
  EXPECT_GE(after_in_usual, kBlocks - 40);
  for (void* block : inside)
    dallocx(block, 0);
  for (void* block : after)
    dallocx(block, 0);
  dallocx(before, 0);
}

}  // namespace
}  // namespace brelk::heap
