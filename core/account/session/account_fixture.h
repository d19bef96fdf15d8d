/*
 * Gives each account test its own server, thread pool, keyring and program state, wired into the
 * AccountContext that the flows take. A test passes a flow to run, which blocks until the pool has
 * finished it, and then uses the other helpers to see what the flow left in the keyring, on disk
 * and in the state.
 */
#pragma once

// Runs the account flows against the homeserver double on loopback, with an in-memory keyring and a
// temporary application data folder.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <filesystem>

#include "base/env/env.h"
#include "core/account/session/account_context.h"
#include "core/account/session/saved_session.h"
#include "core/state/test_session_host.h"
#include "testing/homeserver/server.h"

namespace brelk::account {

// The router as the account flows see it: the homeservers it was told to watch.
class WatchedHomeservers final : public state::testing::QuietNeighbours {
 public:
  void watch_homeserver(const std::string& url) override { watched.push_back(url); }
  std::vector<std::string> watched;
};

class AccountFixture : public testing::Test {
 protected:
  // Sleeps return at once, so waits between retries cost no time. leave_voice is empty and would
  // throw if called, so a test that leaves a call must set it; start_session keeps its default,
  // store_signed_in_client.
  AccountFixture()
      : context_{.keyring = keyring_,
                 .matrix_http = std::make_shared<http::Client>(pool_.get_executor()),
                 .account_http = [this] { return std::make_shared<http::Client>(pool_.get_executor()); },
                 .leave_voice = {},
                 .sleep = [](std::chrono::milliseconds) -> matrix::Task<void> { co_return; },
                 .default_homeserver = server_.base_url(),
                 .router = router_} {
    server_.with_world([](homeserver::World& world) {
      world.register_user("alice", "alice-password", "alice@example.org");
      return 0;
    });
  }
  ~AccountFixture() override {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // An exception thrown inside the task is rethrown here by get().
  template <class T>
  T run(rt::Task<T> task) {
    return boost::asio::co_spawn(pool_, std::move(task), boost::asio::use_future).get();
  }

  // Empty when nothing is saved; a keyring that cannot be read makes value() throw and fails the
  // test.
  std::optional<std::string> saved() {
    return keyring_->read(kCredentialService, kCredentialAccount).value();
  }
  std::filesystem::path folder_of(std::string_view user) {
    return account_dir(account_folder_key(user, server_.base_url())).value();
  }
  // Does not wait: a state that is still locked counts as not signed in.
  bool signed_in(const state::Brelk& brelk) {
    auto state = brelk->try_lock();
    return state && (*state)->client != nullptr;
  }

  // Process id and test name together keep parallel runs and tests apart.
  std::filesystem::path home_ = std::filesystem::temp_directory_path() /
                                ("brelk-account-" + std::to_string(::getpid()) + "-" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name());
  // Variables other than XDG_CONFIG_HOME read as unset, so the developer's own LANG or
  // BRELK_HOMESERVER cannot change a result.
  env::ScopedSource env_{[home = home_.string()](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME")
      return home;
    return std::nullopt;
  }};
  homeserver::Server server_;
  boost::asio::thread_pool pool_{4};
  std::shared_ptr<os::MemoryCredentialStore> keyring_ = std::make_shared<os::MemoryCredentialStore>();
  WatchedHomeservers router_;
  // Must stay below server_, pool_, keyring_ and router_: members are initialised in declaration
  // order, and the constructor builds this one from them.
  AccountContext context_;
  state::Brelk brelk_ = state::make_brelk();
};

}  // namespace brelk::account
