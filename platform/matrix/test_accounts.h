/*
 * Gives tests Matrix clients that are already signed in to the homeserver double, each with stores
 * of its own on disk. They share one HTTP client and one two-thread pool, and a blocking call runs
 * their coroutines from plain test code. The server is held by reference, so it has to outlive the
 * accounts.
 */
#pragma once

// Test support: signed-in clients with their stores and sync side against the homeserver double.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/http/client.h"
#include "platform/matrix/client.h"
#include "platform/matrix/sync_context.h"
#include "testing/homeserver/server.h"

namespace brelk::matrix::testing {

class TestAccounts {
 public:
  explicit TestAccounts(homeserver::Server& server, Sleep sleep = real_sleep())
      : server_(server), sleep_(std::move(sleep)) {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "brelk-accounts-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }
  ~TestAccounts() {
    // Joining first waits for the work left on the pool, which may still use files in the folder
    // deleted next.
    pool_.join();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  boost::asio::thread_pool& pool() { return pool_; }
  // The HTTP client the accounts share, for requests beside the Matrix API.
  std::shared_ptr<http::Client> http() const { return http_; }

  // Registers the user (password "<name>-pw"), signs in a new device and attaches its stores.
  std::shared_ptr<Client> signed_in(const std::string& name, RequestConfig config = {}) {
    server_.with_world([&](homeserver::World& world) {
      world.register_user(name, name + "-pw");
      return 0;
    });
    auto client = std::make_shared<Client>(http_, server_.base_url(), config, sleep_);
    Client::Identifier id;
    id.user = name;
    auto session = run(client->login_password(id, name + "-pw", "test device"));
    EXPECT_TRUE(session) << session.error().chain_text();
    // The counter runs across all users: a first client for "alice" opens "alice1", a next one for
    // "bob" opens "bob2".
    auto stores = store::AccountStores::open(folder_ / (name + std::to_string(++count_)), "pass");
    EXPECT_TRUE(stores) << stores.error().chain_text();
    client->attach_sync(
        std::make_shared<SyncContext>(std::shared_ptr<store::AccountStores>(std::move(*stores))));
    return client;
  }

  template <class T>
  T run(Task<T> task) {
    // Blocks the caller until the task ends and rethrows what it threw. Called on a pool thread,
    // it would hold one of the two workers the task needs.
    return boost::asio::co_spawn(pool_, std::move(task), boost::asio::use_future).get();
  }

 private:
  homeserver::Server& server_;
  Sleep sleep_;
  boost::asio::thread_pool pool_{2};
  // Takes its executor from pool_, so pool_ has to stay declared above it.
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(pool_.get_executor());
  std::filesystem::path folder_;
  int count_ = 0;
};

}  // namespace brelk::matrix::testing
