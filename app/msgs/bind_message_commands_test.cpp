#include "app/msgs/bind_message_commands.h"

#include "base/records/shape.h"
#include "core/chat/test_support.h"
#include "core/snapshot/page_messages.h"
#include "core/state/outbox_file.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;

class BoundMessageCommands : public chat::testing::ChatWorld {
 protected:
  void SetUp() override {
    ChatWorld::SetUp();
    ASSERT_TRUE(
        bind_message_commands(table_, MessageCommandDeps{brelk_, env_->host, env_->rooms, env_->neighbours,
                                                         clock_, [this] { return downloads_folder(); }}));
  }

  Result<Answer> call(std::string_view name, nlohmann::json payload) {
    const auto* entry = table_.find(name);
    auto args = Args::decode(entry->spec, std::move(payload));
    if (!args) {
      return fail(args.error());
    }
    return run(entry->task(commands::CallContext{&app_}, *args));
  }

  std::string sent_id(const Result<Answer>& answer) {
    return answer ? std::get<nlohmann::json>(answer->value).get<std::string>() : std::string();
  }
  void set_connection(const char* word) {
    with_state([&](state::AppState& state) { state.sync_status = records::SyncStatus{.state = word}; });
  }
  state::OutboxStatus first_status() {
    return with_state([](state::AppState& state) { return state.outbox.at(0).status; });
  }
  std::size_t outbox_size() {
    return with_state([](state::AppState& state) { return state.outbox.size(); });
  }

  commands::CommandTable table_;
};

TEST_F(BoundMessageCommands, EveryMessageCommandIsBound) {
  for (auto name :
       {"brelk_send",         "brelk_retry_send",    "brelk_discard",       "brelk_edit",
        "brelk_delete",       "brelk_read",          "brelk_mark_read",     "brelk_take_open_room",
        "brelk_pin",          "brelk_pins",          "brelk_send_poll",     "brelk_forward",
        "brelk_set_archived", "brelk_set_favourite", "brelk_clear_history", "brelk_download",
        "brelk_room_perms",   "brelk_read_by",       "brelk_report",        "brelk_view",
        "brelk_typing"}) {
    ASSERT_NE(table_.find(name), nullptr) << name;
    EXPECT_TRUE(table_.find(name)->bound()) << name;
  }
}

// The pinned list is answered as the snapshot's messages: a call through the table holds the answer to
// that declaration in builds with checks.
TEST_F(BoundMessageCommands, PinsAnswerTheSnapshotsMessages) {
  auto sent =
      run(bob_->send_event(room_, "m.room.message", {{"msgtype", "m.text"}, {"body", "pinned words"}}));
  ASSERT_TRUE(sent) << sent.error().chain_text();
  rooms_->state[{room_, "m.room.pinned_events", ""}] = {{"content", {{"pinned", {*sent, "$missing"}}}}};
  auto answer = call("brelk_pins", {{"roomId", room_}});
  ASSERT_TRUE(answer) << answer.error().chain_text();
  const auto& pins = std::get<nlohmann::json>(answer->value);
  EXPECT_EQ(records::shape_problems<std::vector<snapshot::page::MessageView>>(pins),
            std::vector<std::string>{});
  ASSERT_EQ(pins.size(), 2u);
  EXPECT_EQ(pins[0]["id"], "$missing");
  EXPECT_EQ(pins[0]["deleted"], true);
  EXPECT_EQ(pins[1]["text"], "pinned words");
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

TEST_F(BoundMessageCommands, SendRefusesBadRoomsAndSignedOutUsersWithoutAnUpdate) {
  with_state([](state::AppState& state) { state.client.reset(); });
  auto signed_out = call("brelk_send", {{"roomId", room_}, {"text", "hi"}});
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error().message(), "not logged in");
  with_state([&](state::AppState& state) { state.client = alice_; });
  auto bad_room = call("brelk_send", {{"roomId", "room:hs"}, {"text", "hi"}, {"replyTo", nullptr}});
  ASSERT_FALSE(bad_room);
  EXPECT_EQ(bad_room.error().message(), "leading sigil is incorrect or missing");
  EXPECT_EQ(updates_->count(), 0);
  EXPECT_EQ(outbox_size(), 0u);
}

TEST_F(BoundMessageCommands, SendArgumentsAreCheckedBeforeAnythingHappens) {
  struct Case {
    nlohmann::json payload;
    const char* key;
  };
  for (const auto& c : {Case{{{"text", "x"}}, "roomId"}, Case{{{"roomId", "!r:hs"}, {"text", 5}}, "text"},
                        Case{{{"roomId", "!r:hs"}, {"text", "x"}, {"mentions", {1}}}, "mentions"},
                        Case{{{"roomId", "!r:hs"}, {"text", "x"}, {"mentions", "@a:hs"}}, "mentions"},
                        Case{{{"roomId", "!r:hs"}, {"text", "x"}, {"thread", true}}, "thread"}}) {
    auto outcome = call("brelk_send", c.payload);
    ASSERT_FALSE(outcome) << c.payload;
    EXPECT_TRUE(outcome.error().message().starts_with("invalid args `" + std::string(c.key) +
                                                      "` for command `brelk_send`"))
        << outcome.error().message();
  }
  EXPECT_EQ(outbox_size(), 0u);
  EXPECT_EQ(updates_->count(), 0);
}

TEST_F(BoundMessageCommands, OfflineSendsQueueAndRetryFollowsTheConnection) {
  set_connection("server_down");
  std::string id = sent_id(call("brelk_send", {{"roomId", room_}, {"text", "later"}}));
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(first_status(), state::OutboxStatus::queued);

  with_state([](state::AppState& state) {
    state.outbox.at(0).status = state::OutboxStatus::failed;
    state.outbox.at(0).error = "HTTP 500";
  });
  ASSERT_TRUE(call("brelk_retry_send", {{"id", id}}));
  EXPECT_EQ(first_status(), state::OutboxStatus::queued);
  EXPECT_EQ(with_state([](state::AppState& state) { return state.outbox.at(0).error; }), "");
  EXPECT_EQ(timeline_bodies(*bob_), std::vector<std::string>{});

  set_connection("online");
  ASSERT_TRUE(call("brelk_retry_send", {{"id", id}}));
  EXPECT_TRUE(chat::testing::eventually([&] { return timeline_bodies(*bob_).size() == 1; }));
  EXPECT_EQ(timeline_bodies(*bob_), std::vector<std::string>{"later"});
  EXPECT_GE(updates_->count(), 3);
}

TEST_F(BoundMessageCommands, RetryOfAnUnknownItemFailsDiscardOfOneStillUpdates) {
  auto unknown = call("brelk_retry_send", {{"id", "brelk0"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "no such message");
  EXPECT_EQ(updates_->count(), 0);
  EXPECT_TRUE(call("brelk_discard", {{"id", "brelk0"}}));
  EXPECT_EQ(updates_->count(), 1);
}

TEST_F(BoundMessageCommands, DiscardingTheLastItemRemovesTheAccountsOutboxFolder) {
  set_connection("server_down");
  std::string id = sent_id(call("brelk_send", {{"roomId", room_}, {"text", "x"}}));
  ASSERT_FALSE(id.empty());
  auto folder = state::outbox_dir(alice_->user_id().value_or(""));
  ASSERT_TRUE(folder);
  ASSERT_TRUE(std::filesystem::exists(*folder));
  EXPECT_TRUE(call("brelk_discard", {{"id", id}}));
  EXPECT_EQ(outbox_size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(*folder));
}

}  // namespace
}  // namespace brelk::app
