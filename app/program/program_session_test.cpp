#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/commands/shell_commands.h"
#include "app/program/program.h"
#include "core/account/session/saved_session.h"
#include "core/chat/test_support.h"
#include "platform/matrix/sync_context.h"
#include "platform/os/credentials/credential_store.h"

namespace brelk::app {
namespace {

using nlohmann::json;

// The program's subsystems around a recording shell, the account's outside world swapped for the
// homeserver double on loopback and an in-memory keyring.
class ProgramSession : public chat::testing::ChatWorld {
 protected:
  void SetUp() override {
    ChatWorld::SetUp();
    ProgramParts parts;
    parts.account = [this](account::StartSession start) {
      AccountCommandDeps deps;
      deps.context.keyring = keyring_;
      deps.context.matrix_http = http_;
      deps.context.account_http = [this] { return std::make_shared<http::Client>(pool_.get_executor()); };
      deps.context.default_homeserver = server_.base_url();
      deps.context.start_session = std::move(start);
      return deps;
    };
    program_.emplace(StartUp{}, pool_.get_executor(), std::move(parts));
  }

  // Binds the program's commands as the shell does; a name bound twice fails the binding.
  Result<void> bind_program(commands::CommandTable& table) {
    auto bound = commands::bind_shell_commands(table, {{}, nullptr, program_->flags(), {}});
    if (bound) {
      bound = commands::bind_frame_commands(table, std::make_shared<commands::FrameMailboxes>());
    }
    return bound ? program_->bind_commands(table) : bound;
  }

  commands::Outcome call(std::string name, json payload) {
    std::promise<commands::Outcome> answered;
    auto outcome = answered.get_future();
    EXPECT_TRUE(dispatcher_.dispatch(commands::Invocation{
        std::move(name), std::move(payload),
        [&answered](commands::Outcome o) { answered.set_value(std::move(o)); }, "main"}));
    return outcome.get();
  }

  state::Brelk program_state() { return program_->state(); }
  template <class F>
  auto in_program_state(F action) {
    return run([](state::Brelk brelk, F act) -> rt::Task<std::invoke_result_t<F, state::AppState&>> {
      auto state = co_await brelk->lock();
      co_return act(*state);
    }(program_state(), std::move(action)));
  }

  std::shared_ptr<os::MemoryCredentialStore> keyring_ = std::make_shared<os::MemoryCredentialStore>();
  std::optional<Program> program_;
  commands::CommandTable table_;
  commands::Dispatcher dispatcher_{table_, pool_.get_executor(), commands::CallContext{&app_}};
};

TEST_F(ProgramSession, EveryCommandIsBoundOnceAndTheOutboxByTheMessageCommands) {
  auto bound = bind_program(table_);
  ASSERT_TRUE(bound) << bound.error().chain_text();
  for (auto name : {"brelk_send", "brelk_retry_send", "brelk_discard", "brelk_conn_retry", "brelk_login",
                    "brelk_logout", "brelk_snapshot", "brelk_core_prefs"}) {
    ASSERT_NE(table_.find(name), nullptr) << name;
    EXPECT_TRUE(table_.find(name)->bound()) << name;
  }
}

TEST_F(ProgramSession, SignInStartsASessionThatSyncsAndSignOutEndsIt) {
  ASSERT_TRUE(bind_program(table_));
  program_->setup_steps().start_update_pump(app_);

  auto signed_in = call(
      "brelk_login",
      {{"homeserver", server_.base_url()}, {"user", "alice"}, {"password", "alice-pw"}, {"remember", false}});
  ASSERT_TRUE(signed_in) << signed_in.error();
  EXPECT_EQ(std::get<json>(signed_in->value).value("userId", ""), "@alice:localhost");

  auto session = in_program_state([](state::AppState& state) {
    return std::tuple{state.client, state.session_tasks, state.account != nullptr};
  });
  auto [client, tasks, has_account] = session;
  ASSERT_TRUE(client);
  ASSERT_TRUE(tasks);
  EXPECT_TRUE(has_account);
  ASSERT_TRUE(client->sync_context());

  // A message bob sends after the start reaches the new device through its live sync.
  ASSERT_TRUE(run(bob_->send_event(room_, "m.room.message", json{{"msgtype", "m.text"}, {"body", "hello"}})));
  EXPECT_TRUE(chat::testing::eventually([&] {
    return in_program_state([&](state::AppState& state) {
      auto found = state.unread.find(room_);
      return found != state.unread.end() && found->second.count > 0;
    });
  }));

  ASSERT_TRUE(call("brelk_logout", json::object()));
  EXPECT_TRUE(tasks->ended());
  EXPECT_TRUE(chat::testing::eventually([&] { return tasks->running() == 0; }));
  EXPECT_FALSE(in_program_state([](state::AppState& state) { return state.client != nullptr; }));
  EXPECT_EQ(keyring_->read(account::kCredentialService, account::kCredentialAccount).value(), std::nullopt);
}

TEST_F(ProgramSession, TheSnapshotShowsRecoveryAsSoonAsItIsSetUp) {
  ASSERT_TRUE(bind_program(table_));
  ASSERT_TRUE(call("brelk_login", {{"homeserver", server_.base_url()},
                                   {"user", "alice"},
                                   {"password", "alice-pw"},
                                   {"remember", false}}));
  auto recovery = [&] {
    auto snapshot = call("brelk_snapshot", json::object());
    return snapshot ? std::get<json>(snapshot->value).value("recovery", "") : snapshot.error();
  };
  EXPECT_EQ(recovery(), "disabled");

  auto key = call("brelk_setup_recovery", {{"password", "alice-pw"}});
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(recovery(), "enabled");
  ASSERT_TRUE(call("brelk_logout", json::object()));
}

TEST_F(ProgramSession, ANotificationClickBringsTheWindowAndLeavesItsRoomForThePage) {
  ASSERT_TRUE(bind_program(table_));
  program_->setup_steps().register_notification_click(app_);
  program_->setup_steps().start_update_pump(app_);
  ASSERT_TRUE(app_.notification_click);

  app_.notification_click(json{{"room", room_}});
  // The page is asked last, after the room is kept and the window brought up.
  ASSERT_TRUE(chat::testing::eventually([&] { return !app_.events("brelk://open-room").empty(); }));
  EXPECT_EQ(app_.events("brelk://open-room").front().second, room_);
  EXPECT_EQ(app_.calls.back(), "front main");
  auto taken = call("brelk_take_open_room", json::object());
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(std::get<json>(taken->value), room_);
}

}  // namespace
}  // namespace brelk::app
