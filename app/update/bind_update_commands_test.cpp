/*
 * Runs the update and autostart commands through a real command table, from JSON arguments to the
 * answer. The fixture supplies a temporary configuration folder, a feed server and fake windows,
 * so the commands work without the user's own settings or a display. Each test gets a fresh
 * fixture, and so starts with no autostart entry and a new update slot.
 */
#include "app/update/bind_update_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "app/update/fake_app.h"
#include "app/update/fake_windows.h"
#include "base/env/env.h"
#include "testing/updates/feed_server.h"
#include "testing/updates/loopback_transport.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;
using testing_updates::FeedServer;
using testing_updates::LoopbackTransport;

// Member order matters: env_ answers from dir_ and feed_, so it is declared after them and is
// destroyed before them.
class Bound : public testing::Test {
 protected:
  Bound()
      : dir_([] {
          // mkdtemp replaces the six X characters in place, so it needs a writable string; the
          // path copies the result before the string goes away.
          std::string pattern = (std::filesystem::temp_directory_path() / "brelk-bind-XXXXXX").string();
          return std::filesystem::path(::mkdtemp(pattern.data()));
        }()),
        env_([this](std::string_view name) -> std::optional<std::string> {
          // Places the autostart entry inside the temporary folder, where the tests look for it.
          if (name == "XDG_CONFIG_HOME")
            return dir_.string();
          // Points the updater at the fixture's own feed.
          if (name == "BRELK_UPDATE_URL")
            return feed_.url();
          // Other variables read as unset, so the machine's settings do not influence the result.
          return std::nullopt;
        }) {
    EXPECT_TRUE(bind_update_commands(
        table_,
        UpdateCommandDeps{.slot = std::make_shared<UpdateSlot>(),
                          .build = make_updater_builder(
                              "0.5.14", [](bool off) { return std::make_shared<LoopbackTransport>(off); }),
                          .current_version = "0.5.14",
                          .windows = [](shell::AppHandle&) -> std::unique_ptr<UpdateWindows> {
                            return std::make_unique<testing_support::FakeWindows>();
                          },
                          .autostart = std::make_shared<autostart::XdgStore>()}));
  }
  ~Bound() override { std::filesystem::remove_all(dir_); }

  // Decodes the payload by the command's own spec, so the argument rules are tested along with the
  // handler. The name must be bound, as the entry is used without a check.
  Result<Answer> call_sync(std::string_view name, nlohmann::json payload) {
    const auto* entry = table_.find(name);
    auto args = Args::decode(entry->spec, std::move(payload));
    EXPECT_TRUE(args);
    return entry->sync(commands::CallContext{&app_}, *args);
  }

  Result<Answer> call_task(std::string_view name, nlohmann::json payload) {
    const auto* entry = table_.find(name);
    auto args = Args::decode(entry->spec, std::move(payload));
    EXPECT_TRUE(args);
    boost::asio::io_context io;
    // Spawning only queues the coroutine; nothing happens until the context runs.
    auto future =
        boost::asio::co_spawn(io, entry->task(commands::CallContext{&app_}, *args), boost::asio::use_future);
    // Returns once no work is left, so the future is ready by the next line and get() does not
    // wait. An exception from the coroutine would be thrown again there.
    io.run();
    return future.get();
  }

  static nlohmann::json json_of(const Result<Answer>& answer) {
    EXPECT_TRUE(answer);
    // An error answer has already been recorded as a failure, and the null JSON lets the
    // comparison go on without reading a missing value.
    return answer ? std::get<nlohmann::json>(answer->value) : nlohmann::json();
  }

  std::filesystem::path dir_;
  FeedServer feed_;
  env::ScopedSource env_;
  commands::CommandTable table_;
  testing_support::FakeApp app_;
};

// The steps build on each other through the entry on disk, so their order matters.
TEST_F(Bound, StartupAndAutostartGoThroughTheEntry) {
  EXPECT_EQ(json_of(call_sync("brelk_startup", nlohmann::json::object())),
            (nlohmann::json{{"enabled", false}, {"minimized", true}}));
  EXPECT_EQ(json_of(call_sync("brelk_autostart", {{"enable", true}})), true);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "autostart" / "zorv-brelk.desktop"));
  // A null "enable" leaves autostart on, as the step before set it, while "minimized" changes to
  // false.
  EXPECT_EQ(json_of(call_sync("brelk_startup", {{"minimized", false}, {"enable", nullptr}})),
            (nlohmann::json{{"enabled", true}, {"minimized", false}}));
  EXPECT_EQ(json_of(call_sync("brelk_autostart", {{"enable", false}})), false);
  // Without "enable" the command reports the current state, which the previous step turned off.
  EXPECT_EQ(json_of(call_sync("brelk_autostart", nlohmann::json::object())), false);
}

TEST_F(Bound, UpdateCheckAnswersFromTheFeed) {
  feed_.set_no_update();
  EXPECT_EQ(json_of(call_task("brelk_update_check", nlohmann::json::object())),
            (nlohmann::json{{"current", "0.5.14"}, {"available", false}}));
  // One check must ask the feed exactly once.
  EXPECT_EQ(feed_.hits(), 1);
}

TEST_F(Bound, InstallWithNothingToInstall) {
  feed_.set_no_update();
  auto answer = call_task("brelk_update_install", nlohmann::json::object());
  ASSERT_FALSE(answer);
  // No check ran before, yet the install gives the coded "none" error. The text is compared whole,
  // including its "code:update_none:" prefix.
  EXPECT_EQ(answer.error().message(), "code:update_none: обновлений нет");
}

}  // namespace
}  // namespace brelk::app
