#include "app/shell_session_host.h"

#include <gtest/gtest.h>

#include "app/shell/fake_app_handle.h"

namespace brelk::app {
namespace {

TEST(ShellSessionHost, AWindowHiddenToTheTrayIsNotShownAndFocusingBuildsAClosedOneAgain) {
  FakeAppHandle app;
  ShellSessionHost host;
  EXPECT_FALSE(host.main_window_shown()) << "no shell yet";

  app.windows["main"] = {};
  host.attach(app, std::make_shared<StartupFlags>());
  EXPECT_TRUE(host.main_window_shown());
  EXPECT_TRUE(host.main_window_exists());

  // The fake runs posted work at once, so each answer already reflects the window.
  app.hide_window("main");
  EXPECT_FALSE(host.main_window_shown());
  EXPECT_TRUE(host.main_window_exists());

  app.windows.clear();
  host.focus_main_window();
  EXPECT_TRUE(app.has_window("main"));
  EXPECT_TRUE(host.main_window_shown());
  EXPECT_EQ(app.calls.back(), "front main");
}

}  // namespace
}  // namespace brelk::app
