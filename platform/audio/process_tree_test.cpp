#include "platform/audio/process_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace brelk::audio {
namespace {

TEST(ProcessTree, ParentChain) {
  ParentMap parents{{10, 1}, {20, 10}, {30, 20}, {40, 1}};
  struct Case {
    std::uint32_t start, wanted;
    bool expected;
  };
  for (const Case& c : {Case{30, 30, true}, Case{30, 20, true}, Case{30, 10, true}, Case{30, 1, true},
                        Case{30, 40, false}, Case{10, 30, false}, Case{0, 0, false}, Case{99, 1, false}}) {
    EXPECT_EQ(in_parent_chain(c.start, c.wanted, parents), c.expected) << c.start << " -> " << c.wanted;
  }
}

TEST(ProcessTree, ReusedIdsThatFormALoopEndTheWalk) {
  ParentMap parents{{5, 6}, {6, 7}, {7, 5}};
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

}  // namespace
}  // namespace brelk::audio
