#include "app/shell/ipc_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>

#include "base/error/codes.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;
using commands::CallContext;

class IpcBridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        table_.bind_task("brelk_history", [](CallContext, Args) -> boost::asio::awaitable<Result<Answer>> {
          co_return Answer::json("history");
        }));
    ASSERT_TRUE(table_.bind_sync("brelk_log_path", [](const CallContext&, const Args&) -> Result<Answer> {
      return Answer::json("/tmp/brelk.log");
    }));
  }
  bool invoke(std::string command, std::string body) {
    shell::IpcRequest request{std::move(command), "main", "application/json", {}, {body.begin(), body.end()}};
    return invoke_command(dispatcher_, in_flight_, std::move(request),
                          [this](shell::IpcResponse response) { answers_.push_back(std::move(response)); });
  }
  static std::string busy() { return "code:busy: " + std::string(codes::busy.sentence); }

  boost::asio::io_context io_;
  commands::CommandTable table_;
  commands::Dispatcher dispatcher_{table_, io_.get_executor(), CallContext{}};
  CommandsInFlight in_flight_{4};
  std::vector<shell::IpcResponse> answers_;
};

// The calling thread is the window's main loop: a task's body is not even parsed there.
TEST_F(IpcBridgeTest, ATasksBodyIsReadOnTheRuntimeNotTheCallingThread) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  for (const std::string& body : {std::string("{not json"), deep, std::string(R"({"roomId":"!r:hs"})")}) {
    ASSERT_TRUE(invoke("brelk_history", body));
    EXPECT_TRUE(answers_.empty()) << body.substr(0, 20);
    io_.run();
    io_.restart();
    ASSERT_EQ(answers_.size(), 1u) << body.substr(0, 20);
    answers_.clear();
  }
}

TEST_F(IpcBridgeTest, ASynchronousCommandAnswersOnTheCallingThread) {
  ASSERT_TRUE(invoke("brelk_log_path", "{}"));
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].body, R"("/tmp/brelk.log")");
  EXPECT_FALSE(invoke("brelk_nope", "{}"));
}

const std::string kRoom = R"({"roomId":"!r:hs"})";

// Calls past the bound are answered at once with a coded error and cost nothing; the places come back
// with the answers, and synchronous commands, which never wait, are not counted.
TEST_F(IpcBridgeTest, AFloodOfTaskCallsIsBoundedAndAnsweredBusyPastTheBound) {
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(invoke("brelk_history", kRoom));
  }
  EXPECT_TRUE(answers_.empty());
  EXPECT_EQ(in_flight_.count(), 4u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(invoke("brelk_history", kRoom));
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0].status, 400);
    EXPECT_EQ(answers_[0].body, busy());
    answers_.clear();
  }
  ASSERT_TRUE(invoke("brelk_log_path", "{}"));
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].body, R"("/tmp/brelk.log")");
  answers_.clear();

  io_.run();
  io_.restart();
  ASSERT_EQ(answers_.size(), 4u);
  for (const auto& answer : answers_) {
    EXPECT_EQ(answer.body, R"("history")");
  }
  EXPECT_EQ(in_flight_.count(), 0u);
  answers_.clear();
  ASSERT_TRUE(invoke("brelk_history", kRoom));
  EXPECT_TRUE(answers_.empty());
  EXPECT_EQ(in_flight_.count(), 1u);
}

TEST_F(IpcBridgeTest, TheProgramsBoundHoldsUnderAFloodAndEveryCallIsAnswered) {
  CommandsInFlight in_flight;
  constexpr std::size_t kCalls = kMaxCommandsInFlight * 4;
  for (std::size_t i = 0; i < kCalls; ++i) {
    shell::IpcRequest request{"brelk_history", "main", "application/json", {}, {kRoom.begin(), kRoom.end()}};
    ASSERT_TRUE(
        invoke_command(dispatcher_, in_flight, std::move(request),
                       [this](shell::IpcResponse response) { answers_.push_back(std::move(response)); }));
    EXPECT_LE(in_flight.count(), kMaxCommandsInFlight);
  }
  EXPECT_EQ(answers_.size(), kCalls - kMaxCommandsInFlight);
  EXPECT_TRUE(std::ranges::all_of(answers_, [](const auto& answer) { return answer.body == busy(); }));
  io_.run();
  EXPECT_EQ(answers_.size(), kCalls);
  EXPECT_EQ(std::ranges::count(answers_, std::string(R"("history")"), &shell::IpcResponse::body),
            static_cast<std::ptrdiff_t>(kMaxCommandsInFlight));
  EXPECT_EQ(in_flight.count(), 0u);
}

// A call the runtime drops unanswered (the program ending) gives its place back too.
TEST_F(IpcBridgeTest, ACallDroppedUnansweredGivesItsPlaceBack) {
  CommandsInFlight in_flight(1);
  {
    boost::asio::io_context ending;
    commands::Dispatcher dispatcher(table_, ending.get_executor(), CallContext{});
    shell::IpcRequest request{"brelk_history", "main", "application/json", {}, {}};
    ASSERT_TRUE(invoke_command(dispatcher, in_flight, std::move(request), [](shell::IpcResponse) {}));
    EXPECT_EQ(in_flight.count(), 1u);
  }
  EXPECT_EQ(in_flight.count(), 0u);
  EXPECT_TRUE(in_flight.try_take());
}

// A deep body is refused as it is read, naming the argument it was given for.
TEST_F(IpcBridgeTest, ADeepBodyIsRefusedNamingItsArgument) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  ASSERT_TRUE(invoke("brelk_history", R"({"roomId":)" + deep + "}"));
  io_.run();
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].status, 400);
  EXPECT_EQ(answers_[0].body,
            "invalid args `roomId` for command `brelk_history`: nests deeper than 128 levels");
}

TEST(IpcResponse, JsonTextGoesOutAsWrittenAndAJsonValueInKeyOrder) {
  const std::string written = R"({"room_id":"!a:x","name":"Club"})";
  const shell::IpcResponse text = response_of(Answer::json_text(written));
  EXPECT_EQ(text.status, 200);
  EXPECT_EQ(text.content_type, "application/json");
  EXPECT_EQ(text.body, written);
  EXPECT_EQ(response_of(Answer::json(nlohmann::json::parse(written))).body,
            R"({"name":"Club","room_id":"!a:x"})");
}

}  // namespace
}  // namespace brelk::app
