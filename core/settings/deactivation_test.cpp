// Deleting the account from the settings, then signing out on this device as the page does.
#include <gtest/gtest.h>

#include "core/account/session/account_fixture.h"
#include "core/account/session/sign_in.h"
#include "core/account/session/sign_out.h"
#include "core/settings/account_security.h"

namespace brelk::settings {
namespace {

class Deactivation : public account::AccountFixture {};

// The server ended every session with the account, so its logout fails; the saved session (with the
// store passphrase) and the account's stores must still leave this machine.
TEST_F(Deactivation, NothingOfTheAccountStaysOnThisDeviceThoughTheServerLogoutFails) {
  auto started =
      run(account::sign_in(context_, brelk_, {server_.base_url() + "/", "alice", "alice-password", true}));
  ASSERT_TRUE(started) << started.error().chain_text();
  const auto folder = folder_of("alice");
  ASSERT_TRUE(saved());
  ASSERT_TRUE(std::filesystem::is_directory(folder));

  auto client = brelk_->try_lock().value()->client;
  ASSERT_TRUE(run(deactivate_account(*client, "alice-password")));
  client.reset();

  auto out = run(account::sign_out(context_, brelk_));
  EXPECT_FALSE(out);  // the token is already gone on the server
  EXPECT_FALSE(signed_in(brelk_));
  EXPECT_FALSE(saved());
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace brelk::settings
