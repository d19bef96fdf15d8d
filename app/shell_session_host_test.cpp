/*
 * Runs the host against a fake shell, first for its answers about the main window and then as the
 * sink of a real `SnapshotPublisher`. The second test drives a virtual clock together with the
 * `io_context`, so delays are exact and no real time passes.
 */
#include "app/shell_session_host.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "app/shell/fake_app_handle.h"
#include "base/runtime/test_support.h"
#include "core/snapshot/fake_account.h"

namespace brelk::app {
namespace {

using namespace std::chrono_literals;

TEST(ShellSessionHost, AWindowHiddenToTheTrayIsNotShownAndFocusingBuildsAClosedOneAgain) {
  FakeAppHandle app;
  ShellSessionHost host(std::make_shared<StartupFlags>());
  EXPECT_FALSE(host.main_window_shown()) << "no shell yet";

  app.windows["main"] = {};
  host.attach(app);
  EXPECT_TRUE(host.main_window_shown());
  EXPECT_TRUE(host.main_window_exists());

  // The fake runs posted work at once, so each answer already reflects the window.
  app.hide_window("main");
  EXPECT_FALSE(host.main_window_shown());
  EXPECT_TRUE(host.main_window_exists());

  // Clearing the map stands for a closed window; focusing must create it again before bringing it
  // to the front.
  app.windows.clear();
  host.focus_main_window();
  EXPECT_TRUE(app.has_window("main"));
  EXPECT_TRUE(host.main_window_shown());
  EXPECT_EQ(app.calls.back(), "front main");
}

class NoAudio final : public snapshot::AudioView {
 public:
  snapshot::AudioFacts audio_facts() override { return {}; }
};

TEST(ShellSessionHost, ThePumpPublishesThroughTheShellOnlyOnceItRunsAndWhileTheMainWindowExists) {
  boost::asio::io_context io;
  rt::VirtualClock clock;
  FakeAppHandle app;
  ShellSessionHost host(std::make_shared<StartupFlags>());
  NoAudio audio;
  people::PeopleShared people;
  auto brelk = state::make_brelk();
  (*brelk->try_lock())->account = std::make_shared<snapshot::testing::FakeAccount>("@me:x");
  int saves = 0;
  snapshot::SnapshotPublisher publisher(
      brelk, host, audio, people, [&](state::AppState&) { ++saves; }, io.get_executor(), clock);
  // The pump starts before the shell is attached, so the first request has nowhere to go and must
  // not count as a save.
  publisher.start_pump();
  app.windows["main"] = {};
  publisher.request();
  rt::testing::advance_and_run(clock, io, 150ms);
  EXPECT_TRUE(app.emitted.empty());  // not attached: no shell
  EXPECT_EQ(saves, 0);

  host.attach(app);
  // Removed after attaching, so this step has a shell but no main window.
  app.windows.clear();
  publisher.request();
  rt::testing::advance_and_run(clock, io, 150ms);
  EXPECT_TRUE(app.emitted.empty());  // no main window
  app.windows["main"] = {};
  publisher.request();
  // Two requests within one delay must give one update: nothing after 149 ms, a single one at 150
  // ms, and one save in total.
  publisher.request();
  rt::testing::advance_and_run(clock, io, 149ms);
  EXPECT_TRUE(app.emitted.empty());
  rt::testing::advance_and_run(clock, io, 1ms);
  ASSERT_EQ(app.emitted.size(), 1U);
  EXPECT_EQ(app.emitted[0].first, "brelk://update");
  EXPECT_EQ(app.emitted[0].second["me"], "@me:x");
  EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace brelk::app
