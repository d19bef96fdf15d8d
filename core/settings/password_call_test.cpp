/*
 * Checks the wording of password refusals on plain strings and JSON, then the two-step call
 * against a server with two logins of alice. Deleting a device serves as the request that needs a
 * password, and the device list afterwards shows whether it took effect.
 */
#include "core/settings/password_call.h"

#include <gtest/gtest.h>

#include "core/settings/settings_fixture.h"

namespace brelk::settings {
namespace {

using nlohmann::json;

TEST(PasswordErrors, NameTheUsualRefusalsInTheUsersWords) {
  EXPECT_EQ(password_error_text("[403 / M_FORBIDDEN] Invalid password"), "неверный текущий пароль");
  EXPECT_EQ(password_error_text("Invalid password"), "неверный текущий пароль");
  EXPECT_EQ(password_error_text("[400 / M_WEAK_PASSWORD] too short"), "пароль слишком простой");
  EXPECT_EQ(password_error_text("[429 / M_LIMIT_EXCEEDED] slow down"), "слишком часто — подождите минуту");
  EXPECT_EQ(password_error_text("[502] Bad Gateway"), "[502] Bad Gateway");

  // In these three cases the answer carries a code, so the "401" passed as the failure must not
  // show up in the text.
  EXPECT_EQ(password_call_error(json{{"errcode", "M_FORBIDDEN"}, {"error", "x"}}, "401"),
            "неверный текущий пароль");
  EXPECT_EQ(password_call_error(json{{"errcode", "M_WEAK_PASSWORD"}, {"error", "short"}}, "401"),
            "пароль слишком простой");
  EXPECT_EQ(password_call_error(json{{"errcode", "M_UNKNOWN"}, {"error", "odd"}}, "401"), "M_UNKNOWN: odd");
  // An answer with flows but no code says nothing about the reason, so the failure text comes
  // through unchanged.
  EXPECT_EQ(password_call_error(json{{"flows", json::array()}}, "[401] Unauthorized"), "[401] Unauthorized");
  EXPECT_EQ(password_call_error(std::nullopt, "connection refused"), "connection refused");
}

class PasswordCallTest : public testing::SignedInAlice {
 protected:
  // Builds a fresh request for each call, since call_with_password takes its request by value and
  // adds the password to it.
  matrix::ApiRequest delete_devices(std::vector<std::string> ids) {
    return matrix::client_request("POST", {"delete_devices"}, json{{"devices", std::move(ids)}});
  }
  std::shared_ptr<matrix::Client> phone_ = accounts_.signed_in("alice");
};

TEST_F(PasswordCallTest, AnswersTheServersChallengeWithThePassword) {
  const std::string phone = phone_->session()->device_id;
  // The wrong password comes first, while the device still exists: it must survive this attempt,
  // so that its absence at the end is due to the right one.
  auto wrong = run(call_with_password(*alice_, delete_devices({phone}), "not-her-password"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().chain_text(), "неверный текущий пароль");
  auto before = device_ids();
  EXPECT_NE(std::ranges::find(before, phone), before.end());

  auto deleted = run(call_with_password(*alice_, delete_devices({phone}), "alice-pw"));
  ASSERT_TRUE(deleted) << deleted.error().chain_text();
  auto after = device_ids();
  EXPECT_EQ(std::ranges::find(after, phone), after.end());
}

// Both requests end after the first attempt, one with a success and one with a refusal that
// carries no challenge. What is checked is the outcome of each.
TEST_F(PasswordCallTest, ARequestTheServerTakesAtOnceNeverCarriesThePassword) {
  // Deleting nothing needs no authentication on real servers; whoami stands for such a request here.
  auto done =
      run(call_with_password(*alice_, matrix::client_request("GET", {"account", "whoami"}), "secret"));
  EXPECT_TRUE(done);
  auto refused =
      run(call_with_password(*alice_, matrix::client_request("GET", {"no", "such", "path"}), "secret"));
  ASSERT_FALSE(refused);
  // A refusal outside the known password cases keeps its text, so the status is still there to be
  // found.
  EXPECT_NE(refused.error().chain_text().find("404"), std::string::npos) << refused.error().chain_text();
}

}  // namespace
}  // namespace brelk::settings
