/*
 * Checks the order, lag and end of a broadcast on one io_context driven by the test thread. Each
 * receive is run as far as it can go and turned into a short string, so an expectation reads as
 * the value, the lag, the end or "waiting".
 */
#include "base/runtime/broadcast.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"

namespace brelk::rt {
namespace {

using rt::testing::run_to_end;

template <class T>
std::string describe(const BroadcastItem<T>& item) {
  if (const auto* value = std::get_if<T>(&item)) {
    return std::to_string(*value);
  }
  if (const auto* lag = std::get_if<Lagged<T>>(&item)) {
    return "lagged " + std::to_string(lag->skipped);
  }
  return "closed";
}

// An empty result from run_to_end means the receive did not finish, which is reported as
// "waiting".
std::string next(boost::asio::io_context& io, BroadcastReceiver<int>& receiver) {
  auto item = run_to_end(io, receiver.receive());
  return item ? describe(*item) : "waiting";
}

TEST(Broadcast, EveryReceiverGetsEveryValueInOrderThenTheEnd) {
  boost::asio::io_context io;
  BroadcastSender<int> sender(4);
  auto a = sender.subscribe();
  auto b = sender.subscribe();
  EXPECT_EQ(sender.send(1), 2u);
  sender.send(2);
  EXPECT_EQ(next(io, a), "1");
  EXPECT_EQ(next(io, a), "2");
  EXPECT_EQ(next(io, a), "waiting");
  EXPECT_EQ(next(io, b), "1");
  // b still holds 2 here and a holds nothing, so b reads its value before the end while a gets the
  // end at once.
  sender.close();
  EXPECT_EQ(next(io, b), "2");
  EXPECT_EQ(next(io, b), "closed");
  EXPECT_EQ(next(io, a), "closed");
}

TEST(Broadcast, ASlowReceiverLearnsHowManyItMissedAndGoesOnFromTheOldestKept) {
  boost::asio::io_context io;
  BroadcastSender<int> sender(2);
  auto slow = sender.subscribe();
  auto fast = sender.subscribe();
  for (int i = 1; i <= 5; ++i) {
    sender.send(i);
    EXPECT_EQ(next(io, fast), std::to_string(i));
  }
  // With room for two, sending 3, 4 and 5 pushed out 1, 2 and 3, so skipped is 3 and the queue
  // holds 4 and 5.
  EXPECT_EQ(next(io, slow), "lagged 3");
  EXPECT_EQ(next(io, slow), "4");
  EXPECT_EQ(next(io, slow), "5");
  EXPECT_EQ(next(io, slow), "waiting");
}

TEST(Broadcast, AWaitingReceiverWakesOnSendAndALateSubscriberSeesOnlyNewValues) {
  boost::asio::io_context io;
  BroadcastSender<int> sender(8);
  auto early = sender.subscribe();
  std::optional<BroadcastItem<int>> got;
  auto handle = spawn(
      io.get_executor(),
      [](BroadcastReceiver<int>& r, std::optional<BroadcastItem<int>>& out) -> Task<void> {
        out = co_await r.receive();
      }(early, got),
      "wait");
  rt::testing::run_ready(io);
  EXPECT_FALSE(got);
  sender.send(7);
  // Subscribed after 7 was sent, so its own queue starts empty.
  auto late = sender.subscribe();
  rt::testing::run_ready(io);
  ASSERT_TRUE(got);
  EXPECT_EQ(describe(*got), "7");
  EXPECT_EQ(next(io, late), "waiting");
  {
    // The inner sender dies at the end of this block, and its destructor closes the queue that
    // late now reads.
    BroadcastSender<int> dropped(1);
    late = dropped.subscribe();
  }
  EXPECT_EQ(next(io, late), "closed");
}

}  // namespace
}  // namespace brelk::rt
