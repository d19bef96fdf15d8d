/*
 * Builds the area through its public constructor and checks that its commands are bound and that
 * it forwards the splash calls.
 */
#include "app/update/update_area.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/update/fake_app.h"
#include "base/env/env.h"

namespace brelk::app {
namespace {

TEST(UpdateArea, BindsTheFourCommandsAndDrivesTheSplash) {
  env::ScopedSource env([](std::string_view name) -> std::optional<std::string> {
    if (name == "BRELK_NO_SPLASH")
      return "";
    return std::nullopt;
  });
  boost::asio::io_context io;
  auto flags = std::make_shared<StartupFlags>();
  rt::VirtualClock clock;
  UpdateArea area(flags, io.get_executor(), false, clock);
  commands::CommandTable table;
  ASSERT_TRUE(area.bind_commands(table));
  for (auto name : {"brelk_update_check", "brelk_update_install", "brelk_startup", "brelk_autostart"}) {
    // Both parts matter: the name must be in the table and also have a handler bound to it.
    ASSERT_TRUE(table.find(name) && table.find(name)->bound()) << name;
  }
  testing_support::FakeApp app;
  area.show_splash(app, true);  // BRELK_NO_SPLASH: main at once, no flow
  EXPECT_TRUE(flags->splash_ui_ready && flags->splash_connecting);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"restore main", "front main"}));
  // No splash was opened above, so one is put in by hand for finish_splash() to work on.
  app.windows.insert("splash");
  area.finish_splash(app);
  EXPECT_EQ(app.events.back().second["phase"], "done");
}

}  // namespace
}  // namespace brelk::app
