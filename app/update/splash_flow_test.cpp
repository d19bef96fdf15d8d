/*
 * Runs the start-up splash flow on a virtual clock against scripted network answers and checks
 * which phases are sent and when. A test arranges the fixture's flags, windows and answers, spawns
 * the flow with start() or show_splash(), then calls run_for(), which alone moves time and lets
 * the coroutine run. Phases the flow sends through the fake application end up in phases() with a
 * time stamp; the download steps go to the fake update windows and are read from their call log.
 * The second fixture adds the dependency bundle and environment source that show_splash() needs.
 */
#include "app/update/splash_flow.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <list>
#include <map>

#include "app/update/fake_app.h"
#include "app/update/fake_windows.h"
#include "app/update/splash.h"
#include "base/env/env.h"
#include "base/runtime/clock.h"
#include "base/runtime/test_support.h"
#include "base/text/base64.h"
#include "testing/updates/signing.h"

namespace brelk::app {
namespace {

namespace asio = boost::asio;
using std::chrono::milliseconds;
using testing_support::FakeApp;
using testing_support::FakeWindows;

// Answers at once from a table; a missing URL fails as unreachable; "hang" never answers (until cancelled).
class ScriptedTransport final : public update::Transport {
 public:
  std::map<std::string, update::FetchAnswer> answers;
  bool hang = false;
  int requests = 0;

  // The hang flag is looked at before the table, so a hanging transport ignores its scripted
  // answers. A found body is reported as one chunk covering its full size, so a download gives
  // exactly one progress record.
  update::Task<Result<update::FetchAnswer>> get(std::string url, update::ChunkFn on_chunk) override {
    ++requests;
    if (hang) {
      // The timer can't expire, so only cancellation ends the wait. It runs on the real clock,
      // which keeps advancing the virtual clock from waking it.
      asio::steady_timer forever(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
      co_await forever.async_wait(asio::use_awaitable);  // throws when the flow gives up
    }
    auto it = answers.find(url);
    if (it == answers.end())
      co_return fail("error sending request: connection refused");
    if (on_chunk)
      on_chunk(it->second.body.size(), it->second.body.size());
    co_return it->second;
  }
};

// One signer serves the whole test program, so the key given to updater() matches the signatures
// made in offer().
const testing_updates::TestSigner& signer() {
  static const testing_updates::TestSigner s;
  return s;
}

constexpr const char* kFeed = "http://feed/latest.json";
constexpr const char* kPackage = "http://feed/p.pkg";

class RecordingInstaller final : public update::Installer {
 public:
  std::vector<std::string> installed;
  update::Outcome<void> install(const update::Update& u, std::string_view) override {
    installed.push_back(u.version);
    return {};
  }
};

class SplashFlow : public testing::Test {
 protected:
  // The running version is 0.5.14, so the 0.5.15 from offer() counts as newer. The feed there
  // lists only "linux", so the find depends on the second target name.
  std::shared_ptr<update::Updater> updater() {
    auto key = update::parse_public_key(signer().public_key_setting());
    update::UpdaterConfig config{{kFeed}, *key, *update::parse_version("0.5.14"), {"linux-x86_64", "linux"}};
    return std::make_shared<update::Updater>(config, transport_, installer_);
  }

  // With tamper set, signature and stated size still belong to the untouched package while the
  // body gains one character: 1000 bytes are signed, 1001 are delivered.
  void offer(const std::string& package, bool tamper = false) {
    auto sig = base64::encode_unpadded(base64::as_bytes(signer().sign(package, "version:0.5.15")));
    transport_->answers[kFeed] = {
        200, "OK", std::nullopt,
        fmt::format(R"({{"version":"0.5.15","platforms":{{"linux":{{"url":"{}","signature":"{}"}}}}}})",
                    kPackage, sig)};
    transport_->answers[kPackage] = {200, "OK", package.size(), tamper ? package + "!" : package};
  }

  void start(std::shared_ptr<update::Updater> with, bool minimized = false) {
    // Spawning only queues the coroutine; nothing happens before run_for(). The handler drops the
    // exception pointer, so finished_ means that the flow ended, not that it ended well.
    asio::co_spawn(io_, run_splash_flow(app_, flags_, std::move(with), windows_, clock_, minimized),
                   [this](std::exception_ptr) { finished_ = true; });
  }

  // The phases sent so far, each with the virtual time it was sent at.
  std::vector<std::string> phases() const { return phases_; }

  void record_phases() {
    // The index survives between run_for() calls, so an event is stamped once, with the step in
    // which it was first noticed.
    for (; seen_ < app_.events.size(); ++seen_) {
      phases_.push_back(
          fmt::format("{} {}", elapsed_.count(), app_.events[seen_].second["phase"].get<std::string>()));
    }
  }

  // Advances in small steps so each phase is stamped with the time it was sent.
  void run_for(milliseconds total, milliseconds step = milliseconds(50)) {
    // Stamps are multiples of the step: with 50 ms steps, a 250 ms sleep is noticed in the fifth
    // round.
    for (milliseconds t{0}; t < total; t += step) {
      rt::testing::run_ready(io_);  // sleepers started so far sleep from now
      clock_.advance(step);
      elapsed_ += step;
      // Sleepers woken by the advance run here, and their phases are recorded before posted tasks
      // get a turn. The second recording picks up what those tasks send.
      rt::testing::run_ready(io_);
      record_phases();
      app_.now = elapsed_;
      app_.run_due(elapsed_);
      record_phases();
    }
  }

  asio::io_context io_;
  FakeApp app_;
  std::shared_ptr<StartupFlags> flags_ = std::make_shared<StartupFlags>();
  FakeWindows windows_;
  rt::VirtualClock clock_;
  milliseconds elapsed_{0};
  std::shared_ptr<ScriptedTransport> transport_ = std::make_shared<ScriptedTransport>();
  std::shared_ptr<RecordingInstaller> installer_ = std::make_shared<RecordingInstaller>();
  bool finished_ = false;
  std::vector<std::string> phases_;
  std::size_t seen_ = 0;
};

TEST_F(SplashFlow, WithoutAnUpdaterConnectsAfter250ms) {
  app_.windows.insert("splash");
  // Without an updater there is nothing to check, so "connecting" is the first phase.
  start(nullptr);
  run_for(milliseconds(300));
  EXPECT_EQ(phases(), (std::vector<std::string>{"250 connecting"}));
  EXPECT_TRUE(flags_->splash_connecting);
}

TEST_F(SplashFlow, ReadyDuringCheckingClosesRightAfterConnecting) {
  app_.windows.insert("splash");
  // A 204 answer from the feed means that there is no update.
  transport_->answers[kFeed] = {204, "No Content", 0, ""};
  flags_->splash_ui_ready = true;
  start(updater());
  // Long enough for the 250 ms opening wait and the 300 ms close delay after it.
  run_for(milliseconds(600));
  EXPECT_EQ(phases(), (std::vector<std::string>{"250 checking", "250 connecting", "250 done"}));
  EXPECT_TRUE(flags_->main_state_restored);
  // The close was asked for 300 ms later and has run.
  EXPECT_FALSE(app_.has_window("splash"));
}

TEST_F(SplashFlow, ASlowFeedShowsOfflineFor700ms) {
  transport_->hang = true;
  start(updater());
  run_for(milliseconds(7000));
  // The check is given up 6000 ms after it began (250 + 6000), and "offline" then stays for 700 ms
  // before the flow moves on.
  EXPECT_EQ(phases(), (std::vector<std::string>{"250 checking", "6250 offline", "6950 connecting"}));
}

TEST_F(SplashFlow, AFailedCheckShowsOfflineAtOnce) {
  start(updater());  // nothing answers: connection refused
  run_for(milliseconds(1000));
  // A refusal needs no time-out, but "offline" still keeps its 700 ms: 250 + 700 = 950.
  EXPECT_EQ(phases(), (std::vector<std::string>{"250 checking", "250 offline", "950 connecting"}));
}

TEST_F(SplashFlow, NeverReadyShowsTheMainWindow25sAfterConnecting) {
  app_.windows.insert("splash");
  start(nullptr);
  // Stops one 50 ms step short of the fallback, which is due at 250 + 25000 = 25250 ms.
  run_for(milliseconds(25200));
  EXPECT_TRUE(app_.calls.empty());
  run_for(milliseconds(100));
  EXPECT_EQ(phases(), (std::vector<std::string>{"250 connecting", "25250 done"}));
  EXPECT_EQ(app_.calls, (std::vector<std::string>{"restore main", "front main"}));
  // The splash closes 300 ms after "done", so another 400 ms covers it.
  run_for(milliseconds(400));
  EXPECT_FALSE(app_.has_window("splash"));
  EXPECT_TRUE(finished_);
}

TEST_F(SplashFlow, TheFallbackDoesNothingOnceTheMainWindowWasShown) {
  app_.windows.insert("splash");
  start(nullptr);
  run_for(milliseconds(1000));
  flags_->main_state_restored = true;  // opened from the tray
  // Ends at 26000 ms, well past the fallback time. The flow then finishes without sending "done"
  // or closing the splash.
  run_for(milliseconds(25000));
  EXPECT_EQ(phases(), (std::vector<std::string>{"250 connecting"}));
  EXPECT_TRUE(app_.has_window("splash"));
  EXPECT_TRUE(finished_);
}

TEST_F(SplashFlow, AFoundUpdateIsInstalledAndRestarts) {
  offer(std::string(1000, 'u'));
  start(updater());
  run_for(milliseconds(300));
  EXPECT_TRUE(flags_->update_in_progress);
  EXPECT_EQ(phases(), (std::vector<std::string>{"250 checking"}));
  // All steps are logged within 300 ms of virtual time, so the fake windows note the 400 ms wait
  // without sleeping on the clock.
  EXPECT_EQ(windows_.calls, (std::vector<std::string>{"splash downloading 0.5.15", "splash installing 0.5.15",
                                                      "save_window_state", "wait 400", "restart"}));
  ASSERT_EQ(windows_.progress.size(), 1u);
  EXPECT_EQ(windows_.progress[0], (nlohmann::json{{"done", 1000}, {"total", 1000}}));
  EXPECT_EQ(installer_->installed, std::vector<std::string>{"0.5.15"});
}

TEST_F(SplashFlow, AFailedStartUpDownloadStartsNormally) {
  offer(std::string(1000, 'u'), true);
  flags_->splash_ui_ready = true;
  app_.windows.insert("splash");
  start(updater());
  run_for(milliseconds(300));
  // A flag left set would block the finish rule, and "done" could not follow "connecting" below.
  // Unlike a failed check, a failed download shows no "offline" phase.
  EXPECT_FALSE(flags_->update_in_progress);
  EXPECT_EQ(windows_.calls, (std::vector<std::string>{"splash downloading 0.5.15"}));
  EXPECT_EQ(phases(), (std::vector<std::string>{"250 checking", "250 connecting", "250 done"}));
}

class ShowSplash : public SplashFlow {
 protected:
  // The windows factory hands out a new fake each time, so windows_ records nothing in these
  // tests. The updater still uses the fixture's transport, which is why its request counter can be
  // checked.
  SplashDeps deps(bool minimized) {
    return SplashDeps{
        .flags = flags_,
        .executor = io_.get_executor(),
        .build = [this](bool) -> Result<std::shared_ptr<update::Updater>> { return updater(); },
        .windows = [](shell::AppHandle&) -> std::unique_ptr<UpdateWindows> {
          return std::make_unique<FakeWindows>();
        },
        .launched_minimized = minimized,
        .clock = clock_,
    };
  }
  std::optional<std::string> no_splash_;
  // The variable is looked up on each read, so a test sets it by assigning no_splash_ before
  // show_splash(); nullopt means unset.
  env::ScopedSource env_{[this](std::string_view name) -> std::optional<std::string> {
    return name == "BRELK_NO_SPLASH" ? no_splash_ : std::nullopt;
  }};
};

TEST_F(ShowSplash, OpensTheSplashAndRunsTheFlow) {
  transport_->answers[kFeed] = {204, "No Content", 0, ""};
  show_splash(app_, true, deps(false));
  EXPECT_TRUE(app_.has_window("splash"));
  run_for(milliseconds(300));
  EXPECT_EQ(phases(), (std::vector<std::string>{"250 checking", "250 connecting"}));
}

TEST_F(ShowSplash, ALabStartSkipsTheCheck) {
  show_splash(app_, false, deps(false));
  run_for(milliseconds(300));
  EXPECT_EQ(phases(), (std::vector<std::string>{"250 connecting"}));
  EXPECT_EQ(transport_->requests, 0);
}

TEST_F(ShowSplash, NoSplashShowsTheMainWindowAtOnce) {
  no_splash_ = "";
  show_splash(app_, true, deps(false));
  EXPECT_FALSE(app_.has_window("splash"));
  EXPECT_TRUE(flags_->splash_connecting && flags_->splash_ui_ready);
  EXPECT_EQ(app_.calls, (std::vector<std::string>{"restore main", "front main"}));
  // Runs past the 25250 ms fallback, which proves that no flow was spawned at all.
  run_for(milliseconds(30000));
  EXPECT_TRUE(phases().empty());
  EXPECT_EQ(transport_->requests, 0);
}

TEST_F(ShowSplash, StartedHiddenShowsNothingAndChecksNothing) {
  show_splash(app_, true, deps(true));
  EXPECT_FALSE(app_.has_window("splash"));
  EXPECT_TRUE(flags_->splash_connecting);
  EXPECT_FALSE(flags_->splash_ui_ready);
  EXPECT_TRUE(app_.calls.empty());
  // The page reports ready later: there is no splash to close and the main window stays hidden.
  flags_->splash_ui_ready = true;
  // Both conditions of the rule hold now, yet main stays hidden because of the minimized argument.
  // The empty phases() below shows that no "done" was sent either.
  apply_finish_rule(app_, *flags_, true);
  EXPECT_TRUE(app_.calls.empty());
  run_for(milliseconds(30000));
  EXPECT_TRUE(phases().empty());
  EXPECT_EQ(transport_->requests, 0);
}

}  // namespace
}  // namespace brelk::app
