#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/capture/monitors.h"

namespace brelk::capture {
namespace {

// Shares start together, each opening its display on its own thread. Xlib's extension helpers keep
// one record of displays for the whole process, made when the first display registers and freed when
// the last one closes, without a lock of their own: racing on it crashed, or leaked what the
// sanitizers report when the process ends.
TEST(XDisplay, DisplaysOpenedAndClosedOnManyThreadsAtOnceKeepXlibsSharedRecordWhole) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 60;
  std::atomic<int> failed{0};
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        // Each listing opens a display, registers it with the RandR extension and closes it.
        if (!list_monitors()) {
          ++failed;
        }
      }
    });
  }
  threads.clear();
  EXPECT_EQ(failed.load(), 0);
}

}  // namespace
}  // namespace brelk::capture
