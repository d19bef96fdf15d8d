#include "app/msgs/bind_message_commands.h"

#include "core/chat/test_support.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;

class BoundMessageCommands : public chat::testing::ChatWorld {
 protected:
  void SetUp() override {
    ChatWorld::SetUp();
    MessageCommandDeps deps;
    deps.host = host_;
    deps.hooks = env_->hooks;
    deps.clock = &clock_;
    ASSERT_TRUE(bind_message_commands(table_, std::move(deps)));
    objects_.manage(brelk_);
  }

  Result<Answer> call(std::string_view name, nlohmann::json payload) {
    const auto* entry = table_.find(name);
    auto args = Args::decode(entry->spec, std::move(payload));
    if (!args) {
      return fail(args.error());
    }
    return run(entry->task(commands::CallContext{&app_, &objects_}, *args));
  }

  commands::CommandTable table_;
  commands::ManagedObjects objects_;
};

TEST_F(BoundMessageCommands, EveryMessageCommandIsBound) {
  for (auto name : {"brelk_send", "brelk_retry_send", "brelk_discard", "brelk_edit", "brelk_delete",
                    "brelk_read", "brelk_mark_read", "brelk_take_open_room"}) {
    ASSERT_NE(table_.find(name), nullptr) << name;
    EXPECT_TRUE(table_.find(name)->bound()) << name;
  }
}

TEST_F(BoundMessageCommands, SendAnswersTheLocalIdAndTheMessageArrives) {
  auto answer = call("brelk_send", {{"roomId", room_},
                                    {"text", "through the table"},
                                    {"replyTo", nullptr},
                                    {"mentions", {"@bob:localhost"}},
                                    {"thread", nullptr}});
  ASSERT_TRUE(answer) << answer.error().chain_text();
  EXPECT_TRUE(std::get<nlohmann::json>(answer->value).get<std::string>().starts_with("brelk"));
  ASSERT_TRUE(updates_->wait_for(2));
  EXPECT_EQ(timeline_bodies(*bob_), std::vector<std::string>{"through the table"});
}

TEST_F(BoundMessageCommands, ArgumentsAreChecked) {
  EXPECT_FALSE(call("brelk_send", {{"roomId", room_}, {"text", 5}}));
  auto bad_mention = call("brelk_send", {{"roomId", room_}, {"text", "x"}, {"mentions", {1}}});
  ASSERT_FALSE(bad_mention);
  EXPECT_NE(bad_mention.error().message().find("mentions"), std::string::npos);
  EXPECT_FALSE(call("brelk_read", {{"roomId", room_}, {"public", "yes"}}));
  EXPECT_EQ(updates_->count(), 0);
}

TEST_F(BoundMessageCommands, ReadAndTakeOpenRoomAnswerNull) {
  auto read = call("brelk_read", {{"roomId", room_}, {"eventId", nullptr}, {"public", nullptr}});
  ASSERT_TRUE(read);
  EXPECT_TRUE(std::get<nlohmann::json>(read->value).is_null());
  auto taken = call("brelk_take_open_room", nlohmann::json::object());
  ASSERT_TRUE(taken);
  EXPECT_TRUE(std::get<nlohmann::json>(taken->value).is_null());
}

}  // namespace
}  // namespace brelk::app
