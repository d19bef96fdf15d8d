/*
 * Runs the account-service calls against the fixture's homeserver double, and the text helpers on
 * plain values. `AccountService` wraps the calls: `request` starts an e-mail verification,
 * `last_mail` reads what the double sent, and `error_of` turns an outcome into text that can be
 * compared. The e-mail tests keep to one order, since a step needs the one before it: request a
 * mail, submit its code, then use the confirmed session for a reset or a new address. Where only
 * the "code:" prefix is checked, the wording after it may change freely.
 */
#include "core/account/session/account_service.h"

#include "core/account/session/account_emails.h"
#include "core/account/session/account_fixture.h"
#include "core/account/session/sign_in.h"

namespace brelk::account {
namespace {

using nlohmann::json;
using records::EmailPurpose;
using records::EmailSession;

TEST(AccountErrors, PickTheCodeByErrcode) {
  struct Case {
    json body;
    int status;
    const char* text;
  };
  // A known errcode decides alone, whatever the status. Others fall back to server_refused with
  // the status, plus the errcode when there is one, so an empty errcode leaves no ", " behind. The
  // "<html>" row is a JSON string rather than an object, and looking up its errcode must not
  // throw.
  for (const auto& [body, status, text] :
       {Case{{{"errcode", "M_THREEPID_IN_USE"}},
             400,
             "code:email_in_use: эта почта уже привязана к другой учётной записи"},
        Case{{{"errcode", "M_LIMIT_EXCEEDED"}},
             429,
             "code:rate_limited: слишком часто — подождите несколько минут и попробуйте снова"},
        Case{{{"errcode", "M_FORBIDDEN"}}, 401, "code:access_denied: доступ запрещён (неверный пароль?)"},
        Case{{{"errcode", "M_UNKNOWN"}}, 400, "code:server_refused: ошибка сервера (400, M_UNKNOWN)"},
        Case{{{"errcode", ""}}, 400, "code:server_refused: ошибка сервера (400)"},
        Case{json("<html>"), 502, "code:server_refused: ошибка сервера (502)"}}) {
    EXPECT_EQ(account_error_message(body, status).chain_text(), text) << body.dump();
  }
}

TEST(EmailCode, IsTakenFromWhatWasTypedOrPasted) {
  // The link's token ends at the "&" before sid and keeps its letter case.
  for (auto [typed, code] : {std::pair{" 123 456 ", "123456"}, std::pair{"123-456", "123456"},
                             std::pair{"https://hs/x?token=abcDEF&sid=1", "abcDEF"}, std::pair{"", ""}}) {
    EXPECT_EQ(email_code_from_input(typed), code) << typed;
  }
}

TEST(EmailCode, ClientSecretsAndMailLanguage) {
  const auto secret = random_alnum_id();
  EXPECT_EQ(secret.size(), 32U);
  EXPECT_TRUE(std::all_of(secret.begin(), secret.end(),
                          [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
  // Two calls must differ: a constant of the right length would pass the checks above.
  EXPECT_NE(secret, random_alnum_id());
  // The comparison is case-sensitive, so "EN_US" falls to "ru" just as an unset LANG does.
  for (auto [lang, mail] : {std::pair<std::optional<std::string>, std::string>{"en_US.UTF-8", "en"},
                            {"en", "en"},
                            {"EN_US", "ru"},
                            {"ru_RU.UTF-8", "ru"},
                            {std::nullopt, "ru"}}) {
    env::ScopedSource env([lang](std::string_view name) { return name == "LANG" ? lang : std::nullopt; });
    EXPECT_EQ(mail_language(), mail) << lang.value_or("unset");
  }
  // Neither the address nor the attempt number enters the object, and without an auth session no
  // member stands for it.
  EXPECT_EQ(email_identity_auth(EmailSession{EmailPurpose::register_, "e", "cs", "sid", 1}, std::nullopt),
            (json{{"type", "m.login.email.identity"},
                  {"threepid_creds", {{"sid", "sid"}, {"client_secret", "cs"}}}}));
}

class AccountService : public AccountFixture {
 protected:
  // The two slashes added to the base URL check on each request that trailing slashes do no harm.
  Result<EmailSession> request(EmailPurpose purpose, std::string address,
                               std::optional<std::string> token = std::nullopt,
                               std::optional<EmailSession> previous = std::nullopt) {
    return run(request_email_token(context_.account_http, std::move(token), server_.base_url() + "//",
                                   address, std::move(previous), purpose));
  }
  // The newest mail, copied out of the world. One must have been sent before, as back() needs a
  // non-empty list.
  homeserver::Mail last_mail() {
    return server_.with_world([](homeserver::World& world) { return world.mails().back(); });
  }
  // Works only after a sign-in, which puts the client into the state, and while nothing else holds
  // the state's lock.
  std::string access_token() {
    auto state = brelk_->try_lock();
    return (*state)->client->session()->access_token;
  }
  std::string error_of(const Result<void>& result) {
    return result ? "succeeded" : result.error().chain_text();
  }
};

TEST_F(AccountService, BadAddressesFailBeforeAnyRequest) {
  for (std::string address : {"", "   ", "plain", "@example.org", "user@"}) {
    auto session = request(EmailPurpose::register_, address);
    ASSERT_FALSE(session) << address;
    EXPECT_TRUE(session.error().message().starts_with("code:email_invalid: "));
  }
  // The address check is local: the server has seen no request at all.
  EXPECT_TRUE(server_.request_log().empty());
}

TEST_F(AccountService, ARepeatedRequestKeepsTheSecretAndCountsOn) {
  auto first = request(EmailPurpose::register_, "new@example.org");
  ASSERT_TRUE(first) << first.error().chain_text();
  EXPECT_EQ(first->send_attempt, 1U);
  auto again = request(EmailPurpose::register_, "new@example.org", std::nullopt, *first);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->client_secret, first->client_secret);
  EXPECT_EQ(again->send_attempt, 2U);
  // Only the case of one letter differs, yet that counts as another address: a new secret, and the
  // attempts start at 1 again.
  auto other = request(EmailPurpose::register_, "New@example.org", std::nullopt, *first);
  ASSERT_TRUE(other);
  EXPECT_NE(other->client_secret, first->client_secret);
  EXPECT_EQ(other->send_attempt, 1U);
  // This address already belongs to alice; 18 is the length of the expected prefix.
  EXPECT_EQ(request(EmailPurpose::register_, "alice@example.org").error().message().substr(0, 18),
            "code:email_in_use:");
}

TEST_F(AccountService, CodesAreCheckedByShortCodeOrLinkToken) {
  auto session = request(EmailPurpose::register_, "new@example.org").value();
  auto submit = [&](std::string code) {
    return error_of(run(submit_email_code(context_.account_http, server_.base_url(), session, code)));
  };
  EXPECT_TRUE(submit("12").starts_with("code:email_code_missing: "));
  // A link with this path gets an error of its own, although it carries a token.
  EXPECT_TRUE(submit("https://hs/_zorv/email/verify?token=x").starts_with("code:email_link_in_browser: "));
  // Digits and other text fail with different wordings: only the first tells the user to check the
  // digits.
  EXPECT_EQ(submit("000000"),
            "code:email_code_wrong: код неверный или устарел — проверьте цифры или запросите письмо ещё раз");
  EXPECT_EQ(submit("wrongtoken"),
            "code:email_code_wrong: код не подошёл или устарел — запросите письмо ещё раз");
  // Only the query of the mailed link is kept, behind another host: the token counts, not where
  // the link points.
  EXPECT_EQ(submit("https://hs" + last_mail().link.substr(last_mail().link.find('?'))), "succeeded");
}

TEST_F(AccountService, PasswordResetByEmail) {
  auto session = request(EmailPurpose::password_reset, "alice@example.org").value();
  auto reset = [&](std::string password) {
    return error_of(run(reset_password(context_.account_http, server_.base_url(), session, password, true)));
  };
  // Seven characters, one under the minimum. The session is still unconfirmed too, so this also
  // shows that the length is reported first.
  EXPECT_EQ(reset("seven77"), "code:password_short: пароль — минимум 8 символов");
  EXPECT_TRUE(reset("new-password").starts_with("code:email_not_confirmed: "));
  ASSERT_TRUE(run(submit_email_code(context_.account_http, server_.base_url(), session, last_mail().code)));
  // The session refused above passes once its code is submitted. The sign-in below proves that the
  // non-ASCII password arrived intact.
  EXPECT_EQ(reset("пароль-новый"), "succeeded");
  auto signed_in = run(sign_in(context_, brelk_, {server_.base_url(), "alice", "пароль-новый", false}));
  EXPECT_TRUE(signed_in) << signed_in.error().chain_text();
  EXPECT_TRUE(request(EmailPurpose::password_reset, "nobody@example.org")
                  .error()
                  .message()
                  .starts_with("code:email_not_found: "));
}

TEST_F(AccountService, EmailAddressesAreListedAddedAndRemoved) {
  ASSERT_TRUE(run(sign_in(context_, brelk_, {server_.base_url(), "alice", "alice-password", false})));
  const std::string token = access_token();
  auto list = [&] {
    return run(list_account_emails(context_.account_http, server_.base_url() + "/", token)).value();
  };
  EXPECT_EQ(list(), std::vector<std::string>{"alice@example.org"});

  auto requested = request(EmailPurpose::add_to_account, "work@example.org", token);
  ASSERT_TRUE(requested) << requested.error().chain_text();
  auto session = *requested;
  auto add = [&](std::string password) {
    return error_of(run(add_account_email(context_.account_http, server_.base_url(), token,
                                          "@alice:localhost", session, password)));
  };
  EXPECT_TRUE(add("alice-password").starts_with("code:email_not_confirmed: "));
  ASSERT_TRUE(run(submit_email_code(context_.account_http, server_.base_url(), session, last_mail().code)));
  // A wrong password does not use up the confirmed session: the next call succeeds with the same
  // one.
  EXPECT_TRUE(add("typo").starts_with("code:access_denied: "));
  EXPECT_EQ(add("alice-password"), "succeeded");
  EXPECT_EQ(list(), (std::vector<std::string>{"alice@example.org", "work@example.org"}));

  EXPECT_EQ(error_of(run(
                remove_account_email(context_.account_http, server_.base_url(), token, "alice@example.org"))),
            "succeeded");
  EXPECT_EQ(list(), std::vector<std::string>{"work@example.org"});
  // The leading blank makes this a different address, so the one on the account is not removed.
  EXPECT_TRUE(error_of(run(remove_account_email(context_.account_http, server_.base_url(), token,
                                                " work@example.org")))
                  .starts_with("code:email_not_found: "));
  // A rejected token lists nothing rather than failing.
  EXPECT_TRUE(run(list_account_emails(context_.account_http, server_.base_url(), "expired")).value().empty());
}

}  // namespace
}  // namespace brelk::account
