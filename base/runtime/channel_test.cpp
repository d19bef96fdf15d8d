/*
 * Checks delivery, closing and aborting for both channel kinds on an io_context that runs only
 * when the test drives it. Tests of a waiting receiver spawn it, call run_ready to bring it to its
 * wait, then send or drop an end and run again. An end is dropped by moving it into a local in a
 * block of its own, which leaves the named variable without state.
 */
#include "base/runtime/channel.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>
#include <vector>

#include "base/runtime/task.h"
#include "base/runtime/test_support.h"

namespace brelk::rt {
namespace {

using testing::run_ready;
using testing::run_to_end;

class ChannelTest : public ::testing::Test {
 protected:
  boost::asio::io_context io;
};

TEST_F(ChannelTest, OneshotDeliversTheValueToAWaitingReceiver) {
  auto [tx, rx] = oneshot<std::unique_ptr<int>>();
  // Starts as a failure, so the later check passes only if the task stored a received value.
  Result<std::unique_ptr<int>> got = fail("not received");
  TaskHandle task = spawn(
      io.get_executor(),
      [](OneshotReceiver<std::unique_ptr<int>> receiver, Result<std::unique_ptr<int>>& out) -> Task<void> {
        out = co_await receiver.receive();
      }(std::move(rx), got),
      "receiver");
  run_ready(io);
  EXPECT_FALSE(task.finished());
  EXPECT_TRUE(tx.send(std::make_unique<int>(42)));
  run_ready(io);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(**got, 42);
}

TEST_F(ChannelTest, OneshotReceiveAfterSendDoesNotWait) {
  auto [tx, rx] = oneshot<int>();
  EXPECT_TRUE(tx.send(1));
  EXPECT_FALSE(tx.send(2));  // Once only.
  auto first = run_to_end(io, rx.receive());
  ASSERT_TRUE(first && first->has_value());
  EXPECT_EQ(**first, 1);
  // The first receive emptied the state while sender_gone stayed set, so this one ends at once
  // with an error instead of waiting.
  auto again = run_to_end(io, rx.receive());
  ASSERT_TRUE(again);
  ASSERT_FALSE(again->has_value());
  EXPECT_EQ(again->error().message(), "closed");
}

TEST_F(ChannelTest, OneshotReceiveFailsWithClosedWhenTheSenderGoesUnsent) {
  auto [tx, rx] = oneshot<int>();
  // Starts as a success, so the failure checked below can only come from receive.
  Result<int> got = 0;
  spawn(
      io.get_executor(),
      [](OneshotReceiver<int> receiver, Result<int>& out) -> Task<void> {
        out = co_await receiver.receive();
      }(std::move(rx), got),
      "receiver");
  run_ready(io);
  { auto dropped = std::move(tx); }
  run_ready(io);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "closed");
}

TEST_F(ChannelTest, OneshotSendFailsWhenTheReceiverIsGone) {
  auto [tx, rx] = oneshot<int>();
  { auto dropped = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
}

TEST_F(ChannelTest, UnboundedKeepsOrderAndEndsWhenEverySenderIsGone) {
  auto [tx, rx] = unbounded<int>();
  std::vector<int> got;
  bool ended = false;
  TaskHandle task = spawn(
      io.get_executor(),
      [](UnboundedReceiver<int> receiver, std::vector<int>& out, bool& done) -> Task<void> {
        while (auto value = co_await receiver.receive()) {
          out.push_back(*value);
        }
        done = true;
      }(std::move(rx), got, ended),
      "receiver");
  // Raises the sender count to 2, so dropping tx alone must not end the channel.
  auto copy = tx;
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(copy.send(2));
  // The receiver takes 1 and 2 here, then waits on an empty queue; 3 has to wake it.
  run_ready(io);
  EXPECT_TRUE(tx.send(3));
  { auto dropped = std::move(tx); }
  run_ready(io);
  EXPECT_FALSE(ended);  // The copy still lives.
  EXPECT_TRUE(copy.send(4));
  { auto dropped = std::move(copy); }
  run_ready(io);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(task.finished());
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ChannelTest, UnboundedDrainsQueuedValuesAfterTheSendersAreGone) {
  auto [tx, rx] = unbounded<std::string>();
  tx.send("a");
  tx.send("b");
  { auto dropped = std::move(tx); }
  EXPECT_EQ(rx.try_receive(), "a");
  // The outer optional tells whether the receive finished, the inner one whether it brought a
  // value.
  EXPECT_EQ(run_to_end(io, rx.receive()), std::optional<std::optional<std::string>>("b"));
  // Finished without a value: the queue is empty and the sender count is zero. A receive still
  // waiting would give an empty outer optional and fail the comparison.
  EXPECT_EQ(run_to_end(io, rx.receive()),
            std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
  EXPECT_EQ(rx.try_receive(), std::nullopt);
}

TEST_F(ChannelTest, UnboundedSendFailsWhenTheReceiverIsGone) {
  auto [tx, rx] = unbounded<int>();
  EXPECT_TRUE(tx.send(1));
  { auto dropped = std::move(rx); }
  EXPECT_FALSE(tx.send(2));
  // A copy made after the receiver has gone shares the same state, so it is refused as well.
  EXPECT_FALSE(UnboundedSender<int>(tx).send(3));
}

TEST_F(ChannelTest, AbortedReceiveLeavesTheValueForTheNextOne) {
  auto [tx, rx] = unbounded<int>();
  // The task borrows rx instead of owning it, so ending the task does not close the receiving end
  // and rx can be read afterwards.
  TaskHandle waiting = spawn(
      io.get_executor(),
      [](UnboundedReceiver<int>& receiver) -> Task<void> { co_await receiver.receive(); }(rx), "receiver");
  run_ready(io);
  waiting.abort();
  run_ready(io);
  EXPECT_TRUE(waiting.finished());
  // Sent after the abort, so nothing is waiting; the value stays queued for try_receive.
  tx.send(5);
  EXPECT_EQ(rx.try_receive(), 5);
}

}  // namespace
}  // namespace brelk::rt
