/*
 * Checks the update wiring with an io_context that is handed over but not run, so the tests see
 * just what happens synchronously. The first test calls the callbacks directly on a fake app. The
 * second puts recording hooks into the subsystems first and checks that add_updates keeps them and
 * adds its own work after them.
 */
#include "app/update/wiring.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/update/fake_app.h"
#include "core/base/env.h"

namespace brelk::app {
namespace {

TEST(Wiring, BindsTheFourCommandsAndDrivesTheSplash) {
  // Answers for this one variable and reports others as unset, so the machine's real environment
  // does not steer the test.
  env::ScopedSource env([](std::string_view name) -> std::optional<std::string> {
    if (name == "BRELK_NO_SPLASH")
      return "";
    return std::nullopt;
  });
  boost::asio::io_context io;
  auto flags = std::make_shared<StartupFlags>();
  auto wiring = wire_updates(flags, io.get_executor(), false);
  ASSERT_TRUE(wiring.slot);
  commands::CommandTable table;
  ASSERT_TRUE(wiring.bind_commands(table));
  for (auto name : {"brelk_update_check", "brelk_update_install", "brelk_startup", "brelk_autostart"}) {
    ASSERT_TRUE(table.find(name) && table.find(name)->bound()) << name;
  }
  testing_support::FakeApp app;
  wiring.show_splash(app, true);  // BRELK_NO_SPLASH: main at once, no flow
  EXPECT_TRUE(flags->splash_ui_ready && flags->splash_connecting);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"restore main", "front main"}));
  // No splash was opened above, so one is put in by hand before the end of the splash is
  // exercised.
  app.windows.insert("splash");
  wiring.finish_splash(app);
  EXPECT_EQ(app.events.back().second["phase"], "done");
}

TEST(Wiring, AddsToTheSubsystemsKeepingWhatTheyHold) {
  boost::asio::io_context io;
  Subsystems subsystems;
  std::vector<std::string> steps;
  subsystems.manage = [&](commands::ManagedObjects&) { steps.push_back("manage"); };
  subsystems.bind_commands = [&](commands::CommandTable&) -> Result<void> {
    steps.push_back("bind");
    return {};
  };
  add_updates(ShellServices{std::make_shared<StartupFlags>(), io.get_executor(), false}, subsystems);

  commands::ManagedObjects objects;
  subsystems.manage(objects);
  EXPECT_TRUE(objects.get<UpdateSlot>());
  commands::CommandTable table;
  ASSERT_TRUE(subsystems.bind_commands(table));
  // Both earlier hooks ran once through the wrapped ones, in the order the test called them.
  EXPECT_EQ(steps, (std::vector<std::string>{"manage", "bind"}));
  for (auto name : {"brelk_update_check", "brelk_update_install", "brelk_startup", "brelk_autostart"}) {
    EXPECT_TRUE(table.find(name) && table.find(name)->bound()) << name;
  }
  EXPECT_TRUE(subsystems.setup.show_splash && subsystems.finish_splash);

  // Replaces the chained hook with one that fails, then wraps it again, so the failure comes from
  // the part that runs first.
  subsystems.bind_commands = [](commands::CommandTable&) -> Result<void> { return fail("taken"); };
  add_updates(ShellServices{std::make_shared<StartupFlags>(), io.get_executor(), false}, subsystems);
  commands::CommandTable second;
  EXPECT_FALSE(subsystems.bind_commands(second));  // an earlier failure stops the binding
}

}  // namespace
}  // namespace brelk::app
