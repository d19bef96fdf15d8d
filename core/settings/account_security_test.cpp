/*
 * Runs the account calls as alice against a local test server and checks their effect from
 * outside: whether a password still signs in and whether a device's token still works. `alice_`
 * makes the changes, and `phone_` is the second device that shows what happens to the others.
 */
#include "core/settings/account_security.h"

#include <gtest/gtest.h>

#include "core/settings/settings_fixture.h"

namespace brelk::settings {
namespace {

class AccountSecurityTest : public testing::SignedInAlice {
 protected:
  // Whether a fresh sign-in with this password succeeds.
  bool signs_in_with(const std::string& password) {
    // A separate client, so a successful sign-in does not replace the session held by `alice_` or
    // `phone_`.
    matrix::Client client(std::make_shared<http::Client>(accounts_.pool().get_executor()),
                          server_.base_url());
    matrix::Client::Identifier id;
    id.user = "alice";
    return run(client.login_password(id, password, "check")).has_value();
  }
  // whoami needs a valid token; any failed call counts as signed out.
  bool still_signed_in(matrix::Client& client) {
    return run(client.call(matrix::client_request("GET", {"account", "whoami"}))).has_value();
  }
  std::shared_ptr<matrix::Client> phone_ = accounts_.signed_in("alice");
};

TEST_F(AccountSecurityTest, ANewPasswordNeedsEightCharactersAndTheCurrentOne) {
  auto short_one = run(change_password(*alice_, "alice-pw", "1234567", false));
  ASSERT_FALSE(short_one);
  EXPECT_EQ(short_one.error().message(), "пароль короче 8 символов");

  // Long enough to pass the local check, so the refusal comes from the password confirmation, and
  // the account keeps its old password.
  auto wrong = run(change_password(*alice_, "guess", "новыйпар", false));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().chain_text(), "неверный текущий пароль");
  EXPECT_TRUE(signs_in_with("alice-pw"));

  // Eight Cyrillic letters are sixteen bytes and pass; the other device stays signed in.
  auto changed = run(change_password(*alice_, "alice-pw", "новыйпар", false));
  ASSERT_TRUE(changed) << changed.error().chain_text();
  EXPECT_TRUE(signs_in_with("новыйпар"));
  EXPECT_FALSE(signs_in_with("alice-pw"));
  EXPECT_TRUE(still_signed_in(*phone_));
}

TEST_F(AccountSecurityTest, SigningOutOthersKeepsThisDevice) {
  ASSERT_TRUE(run(change_password(*alice_, "alice-pw", "another-one", true)));
  // With `logout_others` set, the calling device keeps its token and the phone loses its own.
  EXPECT_TRUE(still_signed_in(*alice_));
  EXPECT_FALSE(still_signed_in(*phone_));
}

TEST_F(AccountSecurityTest, DeletionNeedsThePasswordAndEndsTheAccount) {
  auto wrong = run(deactivate_account(*alice_, "guess"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().chain_text(), "неверный текущий пароль");
  EXPECT_TRUE(signs_in_with("alice-pw"));

  ASSERT_TRUE(run(deactivate_account(*alice_, "alice-pw")));
  EXPECT_FALSE(signs_in_with("alice-pw"));
  // Deletion reaches the other device too, without any flag asking for it.
  EXPECT_FALSE(still_signed_in(*phone_));
}

TEST_F(AccountSecurityTest, NoRecoveryKeyWithoutEncryption) {
  // Without end-to-end encryption recovery cannot be set up; the failure says which step.
  auto key = run(new_recovery_key(alice_, nullptr, "alice-pw"));
  // A null encryption object counts as an unknown recovery state, so the call tries to set
  // recovery up; either error text is accepted.
  ASSERT_FALSE(key);
  EXPECT_TRUE(key.error().chain_text().starts_with("code:cross_signing_failed") ||
              key.error().chain_text().find("encryption") != std::string::npos)
      << key.error().chain_text();
}

}  // namespace
}  // namespace brelk::settings
