/*
 * Drives a handoff from a giver thread and from the test's own thread, checking order, the end
 * after `finish`, taking without waiting, and `stop`.
 */
#include "platform/matrix/store/handoff.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace brelk::matrix::store {
namespace {

TEST(Handoff, EverythingGivenIsTakenInOrderThenNothing) {
  // Room for two against a hundred items: the giver has to wait whenever it gets two ahead.
  Handoff<int> handoff(2);
  std::jthread giver([&] {
    for (int n = 0; n < 100; ++n)
      ASSERT_TRUE(handoff.put(n));
    handoff.finish();
  });
  std::vector<int> taken;
  while (auto item = handoff.take())
    taken.push_back(*item);
  ASSERT_EQ(taken.size(), 100u);
  for (int n = 0; n < 100; ++n)
    EXPECT_EQ(taken[n], n);
  EXPECT_FALSE(handoff.take());
}

TEST(Handoff, TakingWhatIsReadyNeverWaits) {
  Handoff<int> handoff(2);
  EXPECT_FALSE(handoff.take_ready());
  ASSERT_TRUE(handoff.put(1));
  ASSERT_TRUE(handoff.put(2));
  EXPECT_EQ(handoff.take_ready(), 1);
  EXPECT_EQ(handoff.take_ready(), 2);
  EXPECT_FALSE(handoff.take_ready());
  // With nothing left to take, this is what lets the `take` below return; without it that call
  // would wait forever.
  handoff.finish();
  EXPECT_FALSE(handoff.take_ready());
  EXPECT_FALSE(handoff.take());
}

// A taker that gives up must not leave the giver waiting for room that never comes.
TEST(Handoff, StoppingReleasesAGiverWaitingForRoom) {
  Handoff<int> handoff(1);
  std::vector<bool> accepted;
  std::jthread giver([&] {
    for (int n = 0; n < 3; ++n)
      accepted.push_back(handoff.put(n));
  });
  EXPECT_EQ(handoff.take(), 0);
  handoff.stop();
  // `accepted` has no lock of its own, so it is read only after the giver has ended.
  giver.join();
  ASSERT_FALSE(accepted.empty());
  EXPECT_FALSE(accepted.back());
  EXPECT_FALSE(handoff.take());
}

}  // namespace
}  // namespace brelk::matrix::store
