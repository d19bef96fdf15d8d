// A start against the feed double: the splash phases, a signed package found, downloaded, verified and
// installed over the program's files; a tampered one refused with nothing changed.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "app/update/fake_app.h"
#include "app/update/fake_windows.h"
#include "app/update/splash_flow.h"
#include "app/update/update_commands.h"
#include "base/env/env.h"
#include "base/runtime/clock.h"
#include "base/runtime/test_support.h"
#include "core/update/archive_installer.h"
#include "testing/updates/archive.h"
#include "testing/updates/feed_server.h"
#include "testing/updates/loopback_transport.h"

namespace brelk::app {
namespace {

using std::chrono::milliseconds;
using testing_support::FakeApp;
using testing_support::FakeWindows;
using testing_updates::ArchiveEntry;
using testing_updates::FeedServer;
using testing_updates::LoopbackTransport;
using testing_updates::read_whole_file;
using testing_updates::TestSigner;
using testing_updates::write_whole_file;

// The public key in the environment and the signatures on published packages must come from the
// same signer, so one instance is shared.
const TestSigner& signer() {
  static const TestSigner s;
  return s;
}

// Joins real files in a temporary folder and real loopback requests with virtual waits. The
// environment source supplies feed address and key, and build_ makes an updater that installs into
// that folder.
class StartAgainstTheFeed : public testing::Test {
 protected:
  StartAgainstTheFeed()
      : dir_([] {
          // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer and not a constant
          // string.
          std::string pattern = (std::filesystem::temp_directory_path() / "brelk-start-XXXXXX").string();
          return std::filesystem::path(::mkdtemp(pattern.data()));
        }()),
        env_([this](std::string_view name) -> std::optional<std::string> {
          if (name == "BRELK_UPDATE_URL")
            return feed_.url();
          if (name == "BRELK_UPDATE_PUBKEY")
            return signer().public_key_setting();
          return std::nullopt;
        }) {
    // The file's text stands for the installed version, so reading it back tells whether an
    // install took place.
    write_whole_file(dir_ / "zorv-brelk", "program 0.5.14");
    build_ = [this](bool off) {
      update::TransportFactory transports = [](bool o) { return std::make_shared<LoopbackTransport>(o); };
      return update::build_updater(update::UpdaterSettings{}, "0.5.14", transports,
                                   std::make_shared<update::ArchiveInstaller>(dir_), off);
    };
  }
  ~StartAgainstTheFeed() override { std::filesystem::remove_all(dir_); }

  // One entry replaces the existing program file and the other needs a folder that isn't there
  // yet, so an install has to handle both.
  std::string package() const {
    return testing_updates::make_tar_gz({{"zorv-brelk", "program 0.5.15", ArchiveEntry::Type::file, 0755},
                                         {"share/notes.txt", "what is new"}});
  }

  // Starts the splash step and runs real network with virtual waits until `until` of virtual time.
  std::vector<std::string> start_and_run(milliseconds until) {
    SplashDeps deps{
        .flags = flags_,
        .executor = io_.get_executor(),
        .build = build_,
        .windows = [this](shell::AppHandle&) -> std::unique_ptr<UpdateWindows> {
          // The flow wants to own its windows object, while the tests read windows_ afterwards.
          // This wrapper is owned by the flow and passes the calls on to the fixture's object.
          struct Forward final : UpdateWindows {
            FakeWindows* to;
            explicit Forward(FakeWindows* w) : to(w) {}
            void show_update_splash() override { to->show_update_splash(); }
            void end_update_splash() override { to->end_update_splash(); }
            void emit_splash(std::string_view p, std::optional<std::string> v) override {
              to->emit_splash(p, v);
            }
            void emit_progress(const records::UpdateProgress& p) override { to->emit_progress(p); }
            void save_window_state_if_restored() override { to->save_window_state_if_restored(); }
            update::Task<void> wait(milliseconds d) override { return to->wait(d); }
            update::Outcome<void> restart() override { return to->restart(); }
            void write_stderr(std::string_view t) override { to->write_stderr(t); }
          };
          return std::make_unique<Forward>(&windows_);
        },
        .launched_minimized = false,
        .clock = clock_,
    };
    // This only starts the flow; the loop below makes it progress.
    show_splash(app_, true, deps);
    std::vector<std::string> phases;
    std::size_t seen = 0;
    while (elapsed_ < until) {
      // Socket work takes real time, so up to 20 handlers run per step, each awaited for at most 5
      // ms. The inner loop ends early as soon as 5 ms pass without a handler, and only then does
      // virtual time move on.
      for (int i = 0; i < 20 && io_.run_one_for(milliseconds(5)); ++i) {
      }
      rt::testing::run_ready(io_);
      // Moves 50 ms per round, so 2000 ms take 40 rounds. Handlers that are ready run before the
      // advance, so new sleeps start from the current time, and again after it to wake those that
      // are due.
      clock_.advance(milliseconds(50));
      elapsed_ += milliseconds(50);
      rt::testing::run_ready(io_);
      app_.now = elapsed_;
      app_.run_due(elapsed_);
      // Phases are kept without times, since the round in which a network answer arrives can vary.
      for (; seen < app_.events.size(); ++seen) {
        phases.push_back(app_.events[seen].second["phase"].get<std::string>());
      }
    }
    return phases;
  }

  std::filesystem::path dir_;
  FeedServer feed_;
  env::ScopedSource env_;
  update::UpdaterBuilder build_;
  boost::asio::io_context io_;
  FakeApp app_;
  std::shared_ptr<StartupFlags> flags_ = std::make_shared<StartupFlags>();
  FakeWindows windows_;
  rt::VirtualClock clock_;
  milliseconds elapsed_{0};
};

TEST_F(StartAgainstTheFeed, FindsDownloadsVerifiesAndInstallsASignedPackage) {
  feed_.publish("0.5.15", package(), signer());
  auto phases = start_and_run(milliseconds(2000));
  // "downloading" and "installing" go through the update windows, not through the application's
  // events, so only "checking" shows up here.
  EXPECT_EQ(phases, (std::vector<std::string>{"checking"}));
  EXPECT_EQ(windows_.calls, (std::vector<std::string>{"splash downloading 0.5.15", "splash installing 0.5.15",
                                                      "save_window_state", "wait 400", "restart"}));
  EXPECT_EQ(read_whole_file(dir_ / "zorv-brelk"), "program 0.5.15");
  EXPECT_EQ(read_whole_file(dir_ / "share" / "notes.txt"), "what is new");
  EXPECT_TRUE(flags_->update_in_progress);
}

TEST_F(StartAgainstTheFeed, ATamperedPackageIsRefusedAndTheStartGoesOn) {
  feed_.publish("0.5.15", package(), signer());
  auto tampered = package();
  // Flips a single bit in the middle and leaves the length unchanged, so the size can't give the
  // change away.
  tampered[tampered.size() / 2] ^= 0x20;
  // Replaces only the package; the feed entry keeps the signature of the good one.
  feed_.set("/packages/brelk-0.5.15.pkg", testing_updates::Route{200, tampered});
  auto phases = start_and_run(milliseconds(2000));
  // The check itself succeeded, so there is no "offline" between the two phases.
  EXPECT_EQ(phases, (std::vector<std::string>{"checking", "connecting"}));
  EXPECT_EQ(read_whole_file(dir_ / "zorv-brelk"), "program 0.5.14");
  // The share folder exists only in the archive, so its absence shows that nothing was unpacked.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "share"));
  EXPECT_FALSE(flags_->update_in_progress);

  // The install command in verify-only mode names the refusal with its code.
  UpdateSlot slot;
  auto future =
      boost::asio::co_spawn(io_, brelk_update_install(slot, build_, true, windows_), boost::asio::use_future);
  // The start-up flow still sleeps towards its fallback, so run only until the command has answered.
  while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    // The loop runs on this same thread, so calling get() before the command has answered would
    // block for good.
    io_.run_one_for(milliseconds(50));
  }
  auto result = future.get();
  ASSERT_FALSE(result);
  // The command puts a code in front of its text in verify-only mode.
  EXPECT_TRUE(result.error().message().starts_with("code:update_tampered: ")) << result.error().message();
  EXPECT_EQ(read_whole_file(dir_ / "zorv-brelk"), "program 0.5.14");
}

}  // namespace
}  // namespace brelk::app
