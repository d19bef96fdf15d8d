#include "app/commands/frame_mailbox.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "app/commands/shell_commands.h"

namespace brelk::commands {
namespace {

using namespace std::chrono_literals;

class FramePollTest : public ::testing::Test {
 protected:
  // Runs one poll to its end and returns its result.
  Result<Bytes> poll(std::uint64_t id, std::uint64_t after, std::chrono::steady_clock::duration wait,
                     std::function<void()> during = {}) {
    std::optional<Result<Bytes>> result;
    boost::asio::co_spawn(io, poll_frame(mailboxes, id, after, wait),
                          [&](std::exception_ptr, Result<Bytes> value) { result = std::move(value); });
    if (during) {
      // Queued behind the poll's first step, so it runs while the poll waits.
      boost::asio::post(io, during);
    }
    io.run();
    io.restart();
    return result.value_or(fail("no result"));
  }

  boost::asio::io_context io;
  FrameMailboxes mailboxes;
};

TEST(FrameMessage, LittleEndianHeaderThenJpeg) {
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
  EXPECT_EQ(mailboxes.open().id, 3u);
}

TEST_F(FramePollTest, StoredNewerFrameIsAnsweredAtOnce) {
  auto slot = mailboxes.open();
  slot.mailbox->store(Frame{2, 1, 5, {0xAB}});
  auto answer = poll(slot.id, 0, 1h);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, frame_message(Frame{2, 1, 5, {0xAB}}));
}

TEST_F(FramePollTest, NoNewerFrameAnswersZeroBytesAtTheDeadline) {
  auto slot = mailboxes.open();
  slot.mailbox->store(Frame{2, 1, 5, {0xAB}});
  auto start = std::chrono::steady_clock::now();
  auto answer = poll(slot.id, 5, 30ms);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->empty());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST_F(FramePollTest, FrameStoredDuringTheWaitWakesThePoll) {
  auto slot = mailboxes.open();
  auto answer = poll(slot.id, 0, 1h, [&] { slot.mailbox->store(Frame{4, 3, 1, {1, 2}}); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, frame_message(Frame{4, 3, 1, {1, 2}}));
}

TEST_F(FramePollTest, ClosedOrUnknownMailboxFailsWithClosed) {
  auto slot = mailboxes.open();
  auto woken = poll(slot.id, 0, 1h, [&] { mailboxes.close(slot.id); });
  ASSERT_FALSE(woken);
  EXPECT_EQ(woken.error().message(), "closed");
  auto unknown = poll(42, 0, 1h);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "closed");
}

TEST_F(FramePollTest, FrameCommandsThroughTheDispatcher) {
  CommandTable table;
  auto shared = std::make_shared<FrameMailboxes>();
  ASSERT_TRUE(bind_frame_commands(table, shared));
  Dispatcher dispatcher(table, io.get_executor(), CallContext{});
  auto slot = shared->open();
  slot.mailbox->store(Frame{1, 1, 9, {7}});
  std::vector<Outcome> outcomes;
  Reply reply = [&](Outcome outcome) { outcomes.push_back(std::move(outcome)); };
  dispatcher.dispatch({"brelk_frame", nlohmann::json{{"id", slot.id}, {"after", 0}}, reply, "stream-1"});
  dispatcher.dispatch({"brelk_frame", nlohmann::json{{"id", slot.id}, {"after", -1}}, reply, "stream-1"});
  io.run();
  io.restart();
  ASSERT_EQ(outcomes.size(), 2u);
  ASSERT_TRUE(outcomes[0]);
  EXPECT_EQ(std::get<Bytes>(outcomes[0]->value), frame_message(Frame{1, 1, 9, {7}}));
  ASSERT_FALSE(outcomes[1]);
  EXPECT_EQ(outcomes[1].error(),
            "invalid args `after` for command `brelk_frame`: invalid type: integer `-1`, expected u64");
  outcomes.clear();
  dispatcher.dispatch({"brelk_frame_close", nlohmann::json{{"id", slot.id}}, reply, "stream-1"});
  dispatcher.dispatch({"brelk_frame", nlohmann::json{{"id", slot.id}, {"after", 0}}, reply, "stream-1"});
  io.run();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0]);
  ASSERT_FALSE(outcomes[1]);
  EXPECT_EQ(outcomes[1].error(), "closed");
}

}  // namespace
}  // namespace brelk::commands
