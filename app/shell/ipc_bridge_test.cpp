#include "app/shell/ipc_bridge.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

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
    return invoke_command(dispatcher_, std::move(request),
                          [this](shell::IpcResponse response) { answers_.push_back(std::move(response)); });
  }

  boost::asio::io_context io_;
  commands::CommandTable table_;
  commands::Dispatcher dispatcher_{table_, io_.get_executor(), CallContext{}};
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
