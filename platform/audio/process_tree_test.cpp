/*
 * Checks the walk up a parent map on hand-made maps, then the map read from the live system. The
 * live tests rely on the test process and its parent, and on short-lived children started by a
 * second thread while the first keeps reading.
 */
#include "platform/audio/process_tree.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

extern char** environ;

namespace brelk::audio {
namespace {

TEST(ProcessTree, ParentChain) {
  ParentMap parents{{10, 1}, {20, 10}, {30, 20}, {40, 1}};
  struct Case {
    std::uint32_t start, wanted;
    bool expected;
  };
  // 0 ends the walk before it is compared, so 0 is not found even from 0; 99 has no entry, so its
  // walk ends after one step.
  for (const Case& c : {Case{30, 30, true}, Case{30, 20, true}, Case{30, 10, true}, Case{30, 1, true},
                        Case{30, 40, false}, Case{10, 30, false}, Case{0, 0, false}, Case{99, 1, false}}) {
    EXPECT_EQ(in_parent_chain(c.start, c.wanted, parents), c.expected) << c.start << " -> " << c.wanted;
  }
}

TEST(ProcessTree, ReusedIdsThatFormALoopEndTheWalk) {
  ParentMap parents{{5, 6}, {6, 7}, {7, 5}};
  // The walk goes 5, 6, 7 and stops when 5 comes round again.
  EXPECT_FALSE(in_parent_chain(5, 42, parents));
  EXPECT_TRUE(in_parent_chain(5, 7, parents));
}

TEST(ProcessTree, TheSystemTreeHoldsThisProcessUnderItsParent) {
  ParentMap parents = read_parent_map();
  auto self = static_cast<std::uint32_t>(getpid());
  ASSERT_TRUE(parents.contains(self));
  EXPECT_EQ(parents[self], static_cast<std::uint32_t>(getppid()));
  EXPECT_TRUE(in_parent_chain(self, static_cast<std::uint32_t>(getppid()), parents));
}

// Processes end while the map is read (their /proc files then fail to read): they are left out, and
// reading never throws.
TEST(ProcessTree, ProcessesEndingDuringTheReadAreLeftOut) {
  std::atomic<bool> done{false};
  std::thread churn([&] {
    char arg0[] = "true";
    char* argv[] = {arg0, nullptr};
    for (int i = 0; i < 300 && !done; ++i) {
      pid_t pid = 0;
      if (posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        // Reaping the child takes its entry out of /proc; a zombie would stay listed.
        waitpid(pid, &status, 0);
      }
    }
  });
  for (int i = 0; i < 40; ++i) {
    EXPECT_NO_THROW({
      ParentMap parents = read_parent_map();
      EXPECT_TRUE(parents.contains(static_cast<std::uint32_t>(getpid())));
    });
  }
  // Set before the join so that the thread can leave its 300 rounds early.
  done = true;
  churn.join();
}

}  // namespace
}  // namespace brelk::audio
