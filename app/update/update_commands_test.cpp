/*
 * Runs the update commands against a loopback feed server with real signatures, while windows and
 * installer are fakes. check() and install() drive one coroutine each to its end and share the
 * fixture's slot, so a find made by one is visible to the other. The updater is built anew for
 * each use from the variables in vars_, which lets a test change the feed address between two
 * commands. Results are checked through the JSON answer, the error text, the window call log and
 * the installer's records.
 */
#include "app/update/update_commands.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "app/update/fake_windows.h"
#include "base/env/env.h"
#include "testing/updates/feed_server.h"
#include "testing/updates/loopback_transport.h"

namespace brelk::app {
namespace {

namespace update = brelk::update;
using brelk::Result;
using brelk::testing_updates::FeedServer;
using brelk::testing_updates::LoopbackTransport;
using brelk::testing_updates::Route;
using brelk::testing_updates::TestSigner;
using testing_support::FakeWindows;

// Each task gets its own io_context. run() returns once the work is finished, so get() doesn't
// block, and it rethrows what the coroutine threw.
template <class T>
T run(Task<T> task) {
  boost::asio::io_context io;
  auto future = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
  io.run();
  return future.get();
}

const TestSigner& signer() {
  static const TestSigner s;
  return s;
}

class FakeInstaller : public update::Installer {
 public:
  // Holds version and package size of each attempt. The entry is added before the failure is
  // returned, so failed attempts are listed too.
  std::vector<std::pair<std::string, std::size_t>> installs;
  bool fails = false;
  update::Outcome<void> install(const update::Update& u, std::string_view package) override {
    installs.emplace_back(u.version, package.size());
    if (fails)
      return update::failure(update::FailureKind::io, "cannot write /opt/brelk/zorv-brelk");
    return {};
  }
};

class Commands : public testing::Test {
 protected:
  // The lookup goes to vars_ each time, so entries that are added or changed later take effect at
  // the next read.
  Commands()
      : env_([this](std::string_view name) -> std::optional<std::string> {
          auto it = vars_.find(std::string(name));
          return it == vars_.end() ? std::nullopt : std::optional<std::string>(it->second);
        }) {
    vars_["BRELK_UPDATE_URL"] = server_.url();
    vars_["BRELK_UPDATE_PUBKEY"] = signer().public_key_setting();
    build_ = [this](bool proxies_off) {
      update::TransportFactory transports = [](bool off) { return std::make_shared<LoopbackTransport>(off); };
      return update::build_updater(update::UpdaterSettings{}, "0.5.14", transports, installer_, proxies_off);
    };
  }

  // The answer is turned into JSON, so the tests also cover the key names and which keys are left
  // out.
  Result<nlohmann::json> check() {
    auto answer = run(brelk_update_check(slot_, build_, "0.5.14"));
    if (!answer) {
      return fail(answer.error());
    }
    return records::to_value(*answer);
  }
  Result<void> install(std::optional<bool> verify_only = std::nullopt) {
    return run(brelk_update_install(slot_, build_, verify_only, windows_));
  }

  FeedServer server_;
  std::map<std::string, std::string> vars_;
  brelk::env::ScopedSource env_;
  std::shared_ptr<FakeInstaller> installer_ = std::make_shared<FakeInstaller>();
  update::UpdaterBuilder build_;
  UpdateSlot slot_;
  FakeWindows windows_;
};

// An update made by hand to fill the slot. The test using it never downloads it, so the address
// and signature need not work.
update::Update stored(const char* version) {
  return update::Update{version, std::nullopt, std::nullopt, nlohmann::json::object(), "http://127.0.0.1:9/x",
                        "c2ln"};
}

TEST_F(Commands, CheckWithoutUpdateLeavesTheSlot) {
  server_.set_no_update();
  slot_.replace(stored("0.5.16"));
  auto answer = check();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, nlohmann::json::parse(R"({"current":"0.5.14","available":false})"));
  // Finding nothing must not throw away an earlier find.
  EXPECT_EQ(slot_.take()->version, "0.5.16");
}

TEST_F(Commands, CheckFindsAMandatoryUpdateAndStoresIt) {
  // The minimum version 0.5.15 is above the running 0.5.14, which is what makes the update
  // mandatory.
  server_.publish("0.5.15", "pkg", signer(), R"({"min_version":"0.5.15"})");
  auto answer = check();
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ((*answer)["available"], true);
  EXPECT_EQ((*answer)["version"], "0.5.15");
  EXPECT_EQ((*answer)["notes"], "Brelk 0.5.15");
  EXPECT_EQ((*answer)["date"], "2026-12-11 9:05:00.0 +00:00:00");
  EXPECT_EQ((*answer)["mandatory"], true);
  EXPECT_EQ((*answer)["minVersion"], "0.5.15");
  EXPECT_EQ(slot_.take()->version, "0.5.15");
}

TEST_F(Commands, CheckFailuresAreCoded) {
  server_.set(std::string(FeedServer::kFeedPath), Route{502, "bad gateway", "text/plain"});
  auto answer = check();
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().message().starts_with("code:update_failed: не удалось обновиться: "))
      << answer.error().message();
  // One request for one check: a 502 is not tried again.
  EXPECT_EQ(server_.hits(), 1);

  // The feed offers a newer version, but only for another platform, which gets a code of its own.
  server_.publish("0.5.15", "pkg", signer(), "{}", {}, {"windows-x86_64"});
  EXPECT_EQ(check().error().message(), "code:update_unavailable: для вашей системы обновления пока нет");

  // Nothing is expected to listen on this port, so the connection fails, unlike the 502 above
  // where a server did answer.
  vars_["BRELK_UPDATE_URL"] = "http://127.0.0.1:1/latest.json";
  EXPECT_EQ(check().error().message(),
            "code:update_unreachable: нет связи с сервером обновлений — проверьте интернет");
  // None of the three failures put anything into the slot.
  EXPECT_FALSE(slot_.take());
}

TEST_F(Commands, VerifyOnlyWritesTheLineAndTouchesNoWindow) {
  // The first round asks through the argument, the second through the variable with the argument
  // set to false. The variable is not removed again, so the round without it has to come first.
  for (bool through_env : {false, true}) {
    std::string package(5000, 'v');
    server_.publish("0.5.15", package, signer());
    if (through_env)
      vars_["BRELK_UPDATE_VERIFY_ONLY"] = "";
    windows_ = FakeWindows{};
    auto result = install(through_env ? std::optional<bool>(false) : std::optional<bool>(true));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(windows_.stderr_text,
              "brelk-update: 0.5.15 5000 байт скачано, подпись верна (установка пропущена)\n");
    // Verify-only downloads without a chunk callback, so the closing "verified" record is the only
    // one.
    ASSERT_EQ(windows_.progress.size(), 1u);
    EXPECT_EQ(windows_.progress[0], nlohmann::json::parse(R"({"verified":true,"bytes":5000})"));
    EXPECT_TRUE(windows_.calls.empty());
    EXPECT_TRUE(installer_->installs.empty());
  }
}

TEST_F(Commands, VerifyOnlyRefusesATamperedPackage) {
  server_.publish("0.5.15", "good bytes", signer());
  // Both texts are 10 bytes long, so the signature and not the length has to reveal the swap.
  server_.set("/packages/brelk-0.5.15.pkg", Route{200, "evil bytes"});
  auto result = install(true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "code:update_tampered: файл обновления повреждён или подменён — ничего не установлено. "
            "Попробуйте позже");
  EXPECT_TRUE(windows_.calls.empty());
  EXPECT_TRUE(windows_.progress.empty());
  EXPECT_TRUE(windows_.stderr_text.empty());
}

TEST_F(Commands, InstallRunsThePhasesThenRestarts) {
  std::string package(300000, 'i');
  server_.publish("0.5.15", package, signer());
  auto result = install();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(windows_.calls, (std::vector<std::string>{"show_update_splash", "splash downloading 0.5.15",
                                                      "splash installing 0.5.15", "save_window_state",
                                                      "wait 400", "restart"}));
  ASSERT_FALSE(windows_.progress.empty());
  std::uint64_t last = 0;
  for (const auto& p : windows_.progress) {
    // How the body is split into chunks is not fixed, so the test asks for strict growth and
    // checks the final sum after the loop.
    EXPECT_GT(p["done"].get<std::uint64_t>(), last);
    last = p["done"];
    EXPECT_EQ(p["total"], package.size());
  }
  EXPECT_EQ(last, package.size());
  ASSERT_EQ(installer_->installs.size(), 1u);
  EXPECT_EQ(installer_->installs[0], std::make_pair(std::string("0.5.15"), package.size()));
  // An update found during the install is used directly and does not stay in the slot.
  EXPECT_FALSE(slot_.take());
}

TEST_F(Commands, WithoutContentLengthTotalIsNull) {
  std::string package(200000, 'c');
  server_.publish("0.5.15", package, signer());
  // The last field makes the server leave out the length, so the total is unknown while the bytes
  // are still counted.
  server_.set("/packages/brelk-0.5.15.pkg", Route{200, package, "application/octet-stream", true});
  ASSERT_TRUE(install());
  ASSERT_FALSE(windows_.progress.empty());
  for (const auto& p : windows_.progress) {
    EXPECT_TRUE(p["total"].is_null());
  }
  EXPECT_EQ(windows_.progress.back()["done"], package.size());
}

TEST_F(Commands, FailuresRestoreTheWindowsWithTheComponentText) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* message;
    std::vector<std::string> calls;
  };
  // A failed download never reaches "installing", so the log goes straight to ending the splash.
  const std::vector<std::string> download_failed{"show_update_splash", "splash downloading 0.5.15",
                                                 "end_update_splash"};
  const std::vector<std::string> install_failed{
      "show_update_splash", "splash downloading 0.5.15", "splash installing 0.5.15", "save_window_state",
      "wait 400",           "end_update_splash"};
  std::vector<Case> cases{
      {"tampered",
       [&] {
         server_.set("/packages/brelk-0.5.15.pkg", Route{200, "evil"});
       },
       "the package does not match its signature", download_failed},
      {"gone",
       [&] {
         server_.set("/packages/brelk-0.5.15.pkg", Route{404, "no"});
       },
       "Download request failed with status: 404 Not Found", download_failed},
      {"install", [&] { installer_->fails = true; }, "cannot write /opt/brelk/zorv-brelk", install_failed},
      {"restart", [&] { windows_.restart_fails = true; }, "cannot restart",
       [&] {
         auto c = install_failed;
         // Inserts before the last entry: "wait 400", then "restart", then "end_update_splash".
         c.insert(c.end() - 1, "restart");
         return c;
       }()},
  };
  for (const auto& c : cases) {
    // Publishing again puts back the good package that an earlier case replaced. The new windows
    // object clears restart_fails as well, so arrange() must run after these resets.
    server_.publish("0.5.15", "good package", signer());
    windows_ = FakeWindows{};
    installer_->fails = false;
    c.arrange();
    auto result = install();
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
    // The install path passes on the component's plain text, whereas verify-only adds a code.
    EXPECT_FALSE(result.error().code()) << c.name;
    EXPECT_EQ(windows_.calls, c.calls) << c.name;
  }
}

TEST_F(Commands, TheStoredUpdateWinsOverAnOlderOrMissingAnswer) {
  // Stored 0.5.16, the feed now offers 0.5.15: the stored one is downloaded.
  server_.publish("0.5.16", "package 16", signer());
  // This check puts 0.5.16 into the slot before the feed goes back to the older version.
  ASSERT_TRUE(check());
  server_.publish("0.5.15", "package 15", signer());
  ASSERT_TRUE(install());
  ASSERT_EQ(installer_->installs.size(), 1u);
  EXPECT_EQ(installer_->installs[0].first, "0.5.16");

  // The feed unreachable at install time: the earlier find is installed; without one, update_none.
  server_.publish("0.5.16", "package 16", signer());
  // The install above emptied the slot, so the find has to be stored again.
  ASSERT_TRUE(check());
  // Only the feed address changes. The stored update carries its own package address, so its
  // download still reaches the server.
  vars_["BRELK_UPDATE_URL"] = "http://127.0.0.1:1/brelk-updates/latest.json";
  ASSERT_TRUE(install());
  EXPECT_EQ(installer_->installs.back().first, "0.5.16");
  // The slot is empty by now and the feed can't be reached, so there is nothing left to choose
  // from.
  auto none = install();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "code:update_none: обновлений нет");  // not update_unreachable
}

}  // namespace
}  // namespace brelk::app
