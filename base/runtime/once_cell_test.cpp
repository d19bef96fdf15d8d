/*
 * Checks that a cell keeps its first value, on one thread and with eight racing to set it.
 */
#include "base/runtime/once_cell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace brelk::rt {
namespace {

TEST(OnceCell, KeepsTheFirstValue) {
  OnceCell<std::string> cell;
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_TRUE(cell.set("first"));
  EXPECT_FALSE(cell.set("second"));
  ASSERT_NE(cell.get(), nullptr);
  EXPECT_EQ(*cell.get(), "first");
}

TEST(OnceCell, ExactlyOneOfManyThreadsSetsIt) {
  OnceCell<int> cell;
  std::atomic<int> winners = 0;
  {
    // The threads join at the end of this block, before `winners` is read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        if (cell.set(i)) {
          ++winners;
        }
        // Holds for losers too: set() fails only once a value is published.
        ASSERT_NE(cell.get(), nullptr);
      });
    }
  }
  EXPECT_EQ(winners.load(), 1);
}

}  // namespace
}  // namespace brelk::rt
