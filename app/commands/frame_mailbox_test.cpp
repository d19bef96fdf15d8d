/*
 * Checks polling, the message layout, the registry's ids and the two frame commands. Most poll
 * tests use a virtual clock and an io_context that advances only when the test runs it, so each
 * one stores, closes or moves time, runs the ready handlers and then looks at `result`. One test
 * uses real threads and the real clock instead, to exercise stores that race with registration.
 */
#include "app/commands/frame_mailbox.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <future>

#include "app/commands/shell_commands.h"
#include "base/runtime/runtime.h"
#include "base/runtime/test_support.h"

namespace brelk::commands {
namespace {

using namespace std::chrono_literals;

// An empty `result` means the poll is still waiting; a set one holds either the bytes or the error
// it ended with.
class FramePollTest : public ::testing::Test {
 protected:
  // Starts one poll; `result` is set when it ends.
  void start(std::uint64_t id, std::uint64_t after) {
    boost::asio::co_spawn(io, poll_frame(mailboxes, id, after, clock),
                          [this](std::exception_ptr, Result<Bytes> value) { result = std::move(value); });
    // Runs the poll up to its first real wait, so one that can answer at once has set `result`
    // before start() returns.
    rt::testing::run_ready(io);
  }

  boost::asio::io_context io;
  rt::VirtualClock clock;
  FrameMailboxes mailboxes;
  std::optional<Result<Bytes>> result;
};

// The store may land before, during or after a poller's registration, and each poller must still
// get the frame. A lost wake-up would show as zero bytes after the 1.5 s poll wait, well inside
// the 30 s limit, so it fails the comparison and does not hang the test.
TEST(FramePollThreads, FramesStoredFromAnotherThreadWakeEveryPoller) {
  rt::Runtime runtime(4);
  FrameMailboxes mailboxes;
  auto slot = mailboxes.open();
  constexpr int kPollers = 8;
  // Sized up front because the completion handlers keep references to the elements, which must not
  // move.
  std::vector<std::promise<Result<Bytes>>> results(kPollers);
  std::vector<std::future<Result<Bytes>>> answers;
  for (auto& result : results) {
    answers.push_back(result.get_future());
    boost::asio::co_spawn(
        runtime.executor(), poll_frame(mailboxes, slot.id, 0, rt::real_clock()),
        [&result](std::exception_ptr, Result<Bytes> value) { result.set_value(std::move(value)); });
  }
  slot.mailbox->store(Frame{1, 1, 1, {9}});
  for (auto& answer : answers) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto bytes = answer.get();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, frame_message(Frame{1, 1, 1, {9}}));
  }
  // The pollers refer to `mailboxes` and `results`, which are destroyed before `runtime`, so it is
  // stopped while both still exist.
  runtime.stop();
}

TEST(FrameMessage, LittleEndianHeaderThenJpeg) {
  // Distinct byte values make a swapped order or field visible; the height 0x0A0B also shows the
  // padding to four bytes, 0B 0A 00 00.
  Bytes message = frame_message(Frame{0x01020304, 0x0A0B, 0x1122334455667788ull, {0xFF, 0xD8}});
  EXPECT_EQ(message, (Bytes{0x04, 0x03, 0x02, 0x01, 0x0B, 0x0A, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33,
                            0x22, 0x11, 0xFF, 0xD8}));
}

TEST(FrameMailboxes, IdsStartAtOneAndAreNotReused) {
  FrameMailboxes mailboxes;
  auto first = mailboxes.open();
  auto second = mailboxes.open();
  EXPECT_EQ(first.id, 1u);
  EXPECT_EQ(second.id, 2u);
  mailboxes.close(1);
  mailboxes.close(99);  // ignored
  EXPECT_EQ(mailboxes.find(1), nullptr);
  // Closing id 1 removes its entry but does not move the counter back, so the next id is 3.
  EXPECT_EQ(mailboxes.open().id, 3u);
}

TEST_F(FramePollTest, StoredNewerFrameIsAnsweredAtOnce) {
  auto slot = mailboxes.open();
  slot.mailbox->store(Frame{2, 1, 5, {0xAB}});
  start(slot.id, 0);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(**result, frame_message(Frame{2, 1, 5, {0xAB}}));
}

TEST_F(FramePollTest, NoNewerFrameAnswersZeroBytesAfterOneAndAHalfSeconds) {
  auto slot = mailboxes.open();
  slot.mailbox->store(Frame{2, 1, 5, {0xAB}});
  // Asks for frames after 5 while 5 is the newest, so the poll has to wait.
  start(slot.id, 5);
  EXPECT_FALSE(result);
  // One millisecond short of the 1500 ms wait; the next advance reaches the deadline exactly.
  clock.advance(1499ms);
  rt::testing::run_ready(io);
  EXPECT_FALSE(result);
  clock.advance(1ms);
  rt::testing::run_ready(io);
  ASSERT_TRUE(result && *result);
  EXPECT_TRUE((*result)->empty());
}

TEST_F(FramePollTest, FrameStoredDuringTheWaitIsAnsweredAtOnce) {
  auto slot = mailboxes.open();
  start(slot.id, 0);
  clock.advance(100ms);
  rt::testing::run_ready(io);
  EXPECT_FALSE(result);
  slot.mailbox->store(Frame{4, 3, 1, {1, 2}});
  rt::testing::run_ready(io);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(**result, frame_message(Frame{4, 3, 1, {1, 2}}));
  // The deadline's sleep lost the race and must have been cancelled, not left on the clock.
  EXPECT_EQ(clock.sleepers(), 0u);
}

TEST_F(FramePollTest, AnOlderFrameKeepsWaiting) {
  auto slot = mailboxes.open();
  slot.mailbox->store(Frame{1, 1, 7, {1}});
  start(slot.id, 7);
  // This store wakes the poll and uses up its registration. Frame 8 below can only be answered at
  // once if the poll registered again after finding that 7 is not greater than 7.
  slot.mailbox->store(Frame{1, 1, 7, {2}});  // the same sequence number is not newer
  rt::testing::run_ready(io);
  EXPECT_FALSE(result);
  slot.mailbox->store(Frame{1, 1, 8, {3}});
  rt::testing::run_ready(io);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(**result, frame_message(Frame{1, 1, 8, {3}}));
}

TEST_F(FramePollTest, ClosingWakesTheWaitWithClosed) {
  auto slot = mailboxes.open();
  start(slot.id, 0);
  mailboxes.close(slot.id);
  rt::testing::run_ready(io);
  ASSERT_TRUE(result);
  // The outer optional shows that the poll ended, the inner result that it ended with an error.
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().message(), "closed");
  result.reset();
  // Only id 1 was handed out, so 42 is unknown and the poll fails without waiting; no further run
  // is needed.
  start(42, 0);
  ASSERT_TRUE(result && !*result);
  EXPECT_EQ(result->error().message(), "closed");
}

TEST_F(FramePollTest, FrameCommandsThroughTheDispatcher) {
  CommandTable table;
  auto shared = std::make_shared<FrameMailboxes>();
  ASSERT_TRUE(bind_frame_commands(table, shared, clock));
  Dispatcher dispatcher(table, io.get_executor(), CallContext{});
  auto slot = shared->open();
  slot.mailbox->store(Frame{1, 1, 9, {7}});
  std::vector<Outcome> outcomes;
  Reply reply = [&](Outcome outcome) { outcomes.push_back(std::move(outcome)); };
  dispatcher.dispatch({"brelk_frame", nlohmann::json{{"id", slot.id}, {"after", 0}}, reply, "stream-1"});
  // `after` is read as an unsigned number, so -1 is refused with a text naming the argument and
  // the command, not treated as "any frame".
  dispatcher.dispatch({"brelk_frame", nlohmann::json{{"id", slot.id}, {"after", -1}}, reply, "stream-1"});
  io.run();
  // run() leaves the context stopped once it is out of work; without the restart the second run()
  // would return at once and handle nothing.
  io.restart();
  ASSERT_EQ(outcomes.size(), 2u);
  ASSERT_TRUE(outcomes[0]);
  EXPECT_EQ(std::get<Bytes>(outcomes[0]->value), frame_message(Frame{1, 1, 9, {7}}));
  ASSERT_FALSE(outcomes[1]);
  EXPECT_EQ(outcomes[1].error(),
            "invalid args `after` for command `brelk_frame`: invalid type: integer `-1`, expected u64");
  outcomes.clear();
  dispatcher.dispatch({"brelk_frame_close", nlohmann::json{{"id", slot.id}}, reply, "stream-1"});
  // Dispatched right behind the close, this poll must already find the id gone.
  dispatcher.dispatch({"brelk_frame", nlohmann::json{{"id", slot.id}, {"after", 0}}, reply, "stream-1"});
  io.run();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0]);
  ASSERT_FALSE(outcomes[1]);
  EXPECT_EQ(outcomes[1].error(), "closed");
}

}  // namespace
}  // namespace brelk::commands
