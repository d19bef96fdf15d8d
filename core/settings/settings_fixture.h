#pragma once

// Test support: alice signed in on the homeserver double, with a state that holds her client.

#include <gtest/gtest.h>

#include "core/state/app_state.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::settings::testing {

class SignedInAlice : public ::testing::Test {
 protected:
  void SetUp() override { brelk_->try_lock().value()->client = alice_; }

  template <class T>
  T run(rt::Task<T> task) {
    return accounts_.run(std::move(task));
  }
  // alice's devices as the server lists them.
  std::vector<std::string> device_ids() {
    auto listed = run(alice_->call(matrix::client_request("GET", {"devices"})));
    std::vector<std::string> ids;
    for (const auto& device : listed.value()["devices"]) {
      ids.push_back(device["device_id"].get<std::string>());
    }
    return ids;
  }
  std::string own_device() { return alice_->session()->device_id; }

  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  std::shared_ptr<matrix::Client> alice_ = accounts_.signed_in("alice");
  state::Brelk brelk_ = state::make_brelk();
};

}  // namespace brelk::settings::testing
