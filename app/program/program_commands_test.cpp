#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <string_view>
#include <vector>

#include "app/program/program.h"
#include "app/shell/fake_app_handle.h"
#include "app/shell/run.h"

namespace brelk::app {
namespace {

using nlohmann::json;

// The real composition root with its commands bound as the running shell binds them.
class ProgramCommands : public testing::Test {
 protected:
  ProgramCommands() { bound_ = bind_application_commands(table_, start_, program_); }
  ~ProgramCommands() override {
    pool_.stop();  // the program's own watchers may still wait
    pool_.join();
  }

  // The command called as the dispatcher calls it, from the recording application.
  Result<commands::Answer> call(std::string_view name, json payload) {
    const auto* entry = table_.find(name);
    if (!entry->bound()) {
      return fail(std::string(name) + " is not bound");
    }
    auto args = commands::Args::decode(entry->spec, std::move(payload));
    if (!args) {
      return fail(args.error());
    }
    const commands::CallContext context{.app = &app_, .window = "main"};
    if (entry->sync) {
      return entry->sync(context, *args);
    }
    return boost::asio::co_spawn(pool_, entry->task(context, *args), boost::asio::use_future).get();
  }

  boost::asio::thread_pool pool_{2};
  const StartUp start_;
  Program program_{start_, pool_.get_executor()};
  commands::CommandTable table_;
  Result<void> bound_;
  FakeAppHandle app_;
};

// Every command of the table is answered by the program as it runs: none is left to "not available yet".
TEST_F(ProgramCommands, TheRealCompositionRootBindsEveryCommand) {
  ASSERT_TRUE(bound_) << bound_.error().chain_text();
  EXPECT_EQ(table_.unbound_names(), std::vector<std::string_view>{});
}

TEST_F(ProgramCommands, ATestNotificationReachesTheDesktop) {
  ASSERT_TRUE(bound_) << bound_.error().chain_text();
  auto answer = call("brelk_test_notification", {{"title", "Проверка"}, {"body", "Уведомления работают"}});
  ASSERT_TRUE(answer) << answer.error().chain_text();
  EXPECT_EQ(std::get<json>(answer->value), json());
  ASSERT_EQ(app_.notifications.size(), 1u);
  EXPECT_EQ(app_.notifications[0].title, "Проверка");
  EXPECT_EQ(app_.notifications[0].body, "Уведомления работают");
}

// No page calls these two, yet they answer whoever invokes them.
TEST_F(ProgramCommands, CommandsWithoutAPageCallerStillAnswer) {
  ASSERT_TRUE(bound_) << bound_.error().chain_text();
  auto usage = call("brelk_usage", json::object());
  ASSERT_TRUE(usage) << usage.error().chain_text();
  EXPECT_TRUE(std::get<json>(usage->value).is_object());
  auto lookup = call("brelk_user_lookup", {{"who", "carol"}});
  ASSERT_FALSE(lookup);
  EXPECT_EQ(lookup.error().chain_text(), "not logged in");
}

}  // namespace
}  // namespace brelk::app
