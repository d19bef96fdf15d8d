#pragma once

// The rich-content tests' world: the homeserver double with a signed-in client, an HTTP client that
// trusts the test authority, and TLS fronts of the double under loopback names.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <deque>
#include <filesystem>

#include "platform/http/client.h"
#include "platform/matrix/client.h"
#include "testing/entryserver/tls_servers.h"
#include "testing/homeserver/server.h"

namespace brelk::attachments::testing {

class WebWorld : public ::testing::Test {
 protected:
  struct TlsHost {
    std::unique_ptr<entryserver::TlsFront> front;
  };

  WebWorld() {
    server_.with_world([](homeserver::World& world) {
      world.register_user("alice", "alice-pw");
      return 0;
    });
    alice_ = std::make_shared<matrix::Client>(http_, server_.base_url());
    matrix::Client::Identifier id;
    id.user = "alice";
    auto session = run(alice_->login_password(id, "alice-pw", "test device"));
    EXPECT_TRUE(session) << session.error().chain_text();
  }

  ~WebWorld() override {
    hosts_.clear();
    std::filesystem::remove_all(folder_);
  }

  template <class T>
  T run(rt::Task<T> task) {
    return boost::asio::co_spawn(pool_, std::move(task), boost::asio::use_future).get();
  }

  // A TLS front of the homeserver double for `host` (a name under .localhost, which resolves to loopback).
  TlsHost& tls_host(const std::string& host) {
    return hosts_.emplace_back(
        TlsHost{std::make_unique<entryserver::TlsFront>(certificates_, host, server_.port())});
  }

  std::filesystem::path folder_ = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("brelk-web-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(path);
    return path;
  }();
  entryserver::TestCertificates certificates_{folder_};
  homeserver::Server server_;
  boost::asio::thread_pool pool_{4};
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(
      pool_.get_executor(), http::ClientOptions{.trusted_roots = certificates_.roots_file().string()});
  std::shared_ptr<matrix::Client> alice_;
  std::deque<TlsHost> hosts_;
};

}  // namespace brelk::attachments::testing
