/*
 * Runs whole sign-ups against the fixture's test homeserver, then checks the parsing and mapping
 * helpers on their own. In the server tests require() sets the flows on offer, confirmed_email()
 * plays the user who receives and enters a code, and register_user() makes the attempt, whose
 * outcome error_of() turns into text. Failed attempts are also checked for what they leave behind:
 * no saved session, and an existing folder untouched. The later tests need no server and feed
 * flows, errors and invite texts in directly.
 */
#include "core/account/session/registration.h"

#include <fstream>

#include "base/error/coded.h"
#include "core/account/session/account_fixture.h"
#include "core/account/session/restore.h"

namespace brelk::account {
namespace {

using nlohmann::json;
using records::EmailPurpose;
using records::EmailSession;

class Registration : public AccountFixture {
 protected:
  // Replaces the flows the server offers and adds the invite "INVITE1", which is good for one
  // registration.
  void require(std::vector<std::vector<std::string>> flows) {
    server_.with_world([&](homeserver::World& world) {
      world.set_registration_flows(flows);
      world.add_registration_token("INVITE1", 1);
      return 0;
    });
  }
  homeserver::Mail last_mail() {
    // back() needs a mail to be there, so call this after a code has been requested. The mail is
    // returned as a copy, since the world is reached only inside with_world.
    return server_.with_world([](homeserver::World& world) { return world.mails().back(); });
  }
  EmailSession confirmed_email(const std::string& address) {
    // The address is given with blanks around it, and the session has to carry it without them.
    auto session = run(request_email_token(context_.account_http, std::nullopt, server_.base_url(),
                                           " " + address + " ", std::nullopt, EmailPurpose::register_));
    EXPECT_TRUE(session) << session.error().chain_text();
    EXPECT_EQ(session->email, address);
    auto code = last_mail().code;
    // The code is entered in two groups, as people type it: 123456 would go in as "123 456" and
    // must still be accepted.
    auto submitted = run(submit_email_code(context_.account_http, server_.base_url(), *session,
                                           code.substr(0, 3) + " " + code.substr(3)));
    EXPECT_TRUE(submitted) << submitted.error().chain_text();
    return *session;
  }
  Result<records::SessionStart> register_user(std::string user, std::optional<std::string> invite,
                                              std::optional<EmailSession> email) {
    // The braces fill RegistrationRequest by position: homeserver, user, password, invite, e-mail.
    // A change to the order of its fields has to be followed here.
    return run(
        run_registration(context_, state::make_brelk(),
                         {server_.base_url(), user, "long-password", std::move(invite), std::move(email)}));
  }
  // Success becomes a text too, so a check for an error prefix fails with "succeeded" when a
  // registration goes through unexpectedly.
  std::string error_of(const Result<records::SessionStart>& result) {
    return result ? std::string("succeeded") : result.error().chain_text();
  }
};

TEST_F(Registration, WithInviteCodeAndConfirmedEmailThenRestoredOnRestart) {
  require({{"m.login.registration_token", "m.login.email.identity"}});
  auto info = run(registration_info(context_.account_http, server_.base_url()));
  ASSERT_TRUE(info) << info.error().chain_text();
  EXPECT_TRUE(info->enabled && info->needs_invite && info->email && info->needs_email);
  EXPECT_EQ(run(username_available(context_.account_http, server_.base_url(), "dave")).value(), true);
  // alice already has an account on the fixture's server.
  EXPECT_EQ(run(username_available(context_.account_http, server_.base_url(), "alice")).value(), false);
  // The whole link is passed; the token is cut out at '&', so "&x=1" does not reach the server as
  // part of it.
  EXPECT_EQ(run(invite_valid(context_.account_http, server_.base_url(),
                             "https://zorv.app/invite?token=INVITE1&x=1"))
                .value(),
            std::optional<bool>(true));
  // The server clearly denies this token, so the result holds false; nullopt would mean that it
  // gave no clear answer.
  EXPECT_EQ(run(invite_valid(context_.account_http, server_.base_url(), "nope")).value(),
            std::optional<bool>(false));

  auto email = confirmed_email("dave@example.org");
  // The invite is missed only once the server asks for the token stage. The attempt creates no
  // account, so the same name and e-mail session serve for the next one.
  EXPECT_EQ(error_of(register_user("dave", std::nullopt, email)),
            coded_error("invite_required", "нужно приглашение: на этом сервере регистрация только по коду"));
  auto created = register_user("dave", "INVITE1", email);
  ASSERT_TRUE(created) << created.error().chain_text();
  EXPECT_EQ(created->user_id, "@dave:localhost");
  ASSERT_TRUE(saved());

  // Starts from fresh state with nothing but what the registration saved. The result holds an
  // optional, so it is checked twice: first that restoring did not fail, then that there was a
  // session.
  auto restored = run(restore_session(context_, state::make_brelk()));
  ASSERT_TRUE(restored) << restored.error().chain_text();
  ASSERT_TRUE(*restored);
  EXPECT_EQ((*restored)->user_id, "@dave:localhost");
  // The used-up invite is refused for the next person.
  EXPECT_TRUE(error_of(register_user("erin", "INVITE1", confirmed_email("erin@example.org")))
                  .starts_with("code:invite_invalid: "));
}

TEST_F(Registration, AnAuthErrorBeforeAnyStagePassedIsAnInvalidInvite) {
  require({{"m.login.registration_token"}});
  server_.with_world([](homeserver::World& world) {
    world.set_next_registration_error("M_FORBIDDEN");
    return 0;
  });
  // On its own M_FORBIDDEN maps to register_closed. Here the token stage is next and no stage has
  // been completed, so the refusal is put down to the invite.
  EXPECT_TRUE(error_of(register_user("hank", "INVITE1", std::nullopt)).starts_with("code:invite_invalid: "));
  EXPECT_FALSE(saved());
}

TEST_F(Registration, AnUnconfirmedEmailIsReported) {
  require({{"m.login.email.identity"}});
  // The code is requested but never submitted, so the address stays unconfirmed. The first
  // challenge is answered with this session; the second refuses it, and that is reported as
  // email_not_confirmed.
  auto session = run(request_email_token(context_.account_http, std::nullopt, server_.base_url(),
                                         "fred@example.org", std::nullopt, EmailPurpose::register_));
  ASSERT_TRUE(session);
  EXPECT_TRUE(
      error_of(register_user("fred", std::nullopt, *session)).starts_with("code:email_not_confirmed: "));
  // Without an e-mail session the only flow cannot be completed, so this fails at the first
  // challenge, before any stage is answered.
  EXPECT_TRUE(error_of(register_user("fred", std::nullopt, std::nullopt))
                  .starts_with("code:register_email_required: "));
  EXPECT_FALSE(saved());
}

TEST_F(Registration, AFailedRegistrationLeavesAnExistingFolderAlone) {
  const auto folder = folder_of("alice");
  std::filesystem::create_directories(folder);
  // Stands in for the keys of an account that already lives in this folder. The folder is reset
  // only after the server has created the account, so a refused name must not cost the file.
  std::ofstream(folder / "device-keys") << "keys";
  EXPECT_TRUE(
      error_of(register_user("alice", std::nullopt, std::nullopt)).starts_with("code:username_taken: "));
  EXPECT_TRUE(std::filesystem::exists(folder / "device-keys"));
}

TEST_F(Registration, TheDummyFlowRegistersAtOnce) {
  // require() is not called, so the server's own flows apply, and neither invite nor e-mail is
  // needed.
  auto created = register_user("gina", std::nullopt, std::nullopt);
  ASSERT_TRUE(created) << created.error().chain_text();
  EXPECT_EQ(created->user_id, "@gina:localhost");
}

TEST(RegistrationInfo, IsJudgedByTheFlowsAlone) {
  // Both flows have the token stage but just one has e-mail, so an invite is needed while e-mail
  // is merely possible. The 5 is not a text and has to vanish from the stage list.
  const json flows = {{{"stages", {"m.login.registration_token", "m.login.dummy"}}},
                      {{"stages", {"m.login.registration_token", "m.login.email.identity", 5}}}};
  auto info = registration_info_from(401, json{{"flows", flows}});
  EXPECT_TRUE(info.enabled && info.needs_invite && info.email && !info.needs_email);
  EXPECT_EQ(info.flows[1],
            (std::vector<std::string>{"m.login.registration_token", "m.login.email.identity"}));
  json with_empty = flows;
  // Becomes a flow without stages. Since that one does not ask for a token, needs_invite turns
  // false although the other two flows still do. The status 200 makes no difference.
  with_empty.push_back("not an object");
  info = registration_info_from(200, json{{"flows", with_empty}});
  EXPECT_TRUE(info.enabled && !info.needs_invite);
  // Three ways to offer nothing: a 403 overrides flows that are otherwise valid, a body that is a
  // JSON text has no members, and "flows" is not an array.
  for (auto [status, body] : {std::pair{403, json{{"flows", flows}}}, std::pair{500, json("<html>")},
                              std::pair{401, json{{"flows", "x"}}}}) {
    info = registration_info_from(status, body);
    EXPECT_FALSE(info.enabled || info.needs_invite || info.email || info.needs_email);
    EXPECT_TRUE(info.flows.empty());
  }
}

TEST(RegistrationFlow, PicksTheFirstFlowItCanComplete) {
  const StageLists flows = {{"m.login.recaptcha"}, {"m.login.email.identity"}, {"m.login.dummy"}};
  // The captcha flow comes first but cannot be answered, so the choice falls to the next; without
  // an e-mail session that one drops out as well and dummy is left.
  EXPECT_EQ(pick_registration_flow(flows, true), (std::vector<std::string>{"m.login.email.identity"}));
  EXPECT_EQ(pick_registration_flow(flows, false), (std::vector<std::string>{"m.login.dummy"}));
  // One stage that cannot be answered rules out its whole flow, even with the e-mail at hand.
  EXPECT_EQ(pick_registration_flow({{"m.login.recaptcha", "m.login.email.identity"}}, true), std::nullopt);
  // A single flow without stages is complete as it stands: the result is an empty list, not
  // nullopt.
  EXPECT_EQ(pick_registration_flow({{}}, false), std::vector<std::string>{});
}

TEST(RegistrationErrors, MapByTheServersErrcode) {
  struct Case {
    const char* text;
    ServerAnswer answer;
    const char* code;
  };
  // Two of the texts name a different errcode from the attached answer: the first mentions
  // M_FORBIDDEN, the last M_WEAK_PASSWORD. A mapping that searched the text could get them wrong.
  for (const auto& [text, answer, code] :
       {Case{"[400 / M_USER_IN_USE] taken M_FORBIDDEN", {400, "M_USER_IN_USE"}, "username_taken"},
        Case{"[400 / M_INVALID_USERNAME] bad", {400, "M_INVALID_USERNAME"}, "username_invalid"},
        Case{"[400 / M_WEAK_PASSWORD] weak", {400, "M_WEAK_PASSWORD"}, "password_weak"},
        Case{"[403 / M_REGISTRATION_DISABLED] closed", {403, "M_REGISTRATION_DISABLED"}, "register_closed"},
        Case{"[403 / M_FORBIDDEN] no", {403, "M_FORBIDDEN"}, "register_closed"},
        Case{"[500 / M_UNKNOWN] M_WEAK_PASSWORD check failed", {500, "M_UNKNOWN"}, "register_failed"}}) {
    EXPECT_TRUE(map_registration_error(Error(text).with_kind(answer))
                    .message()
                    .starts_with(std::string("code:") + code + ": "))
        << text;
  }
  // No server answer is attached, so the error falls through to register_failed and keeps its text
  // as the detail.
  EXPECT_EQ(map_registration_error(Error("boom")).message(), "code:register_failed: регистрация: boom");
}

TEST(InviteToken, ComesFromLinksOrTheText) {
  // One case for each path: plain text is trimmed, token= is cut at '&', a link without it gives
  // its last segment after the trailing slashes are dropped, and token= is found outside a link
  // and cut at '#'.
  for (auto [typed, token] :
       {std::pair{"  abc  ", "abc"}, std::pair{"https://x/join?token=tok&y=1", "tok"},
        std::pair{"https://x/invite/code42//", "code42"}, std::pair{"a token=t#f", "t"}}) {
    EXPECT_EQ(invite_token_from_text(typed), token) << typed;
  }
}

}  // namespace
}  // namespace brelk::account
