/*
 * Resets a password by e-mail and lists, adds and removes the account's addresses through direct
 * homeserver requests. Reset and add follow Matrix interactive authentication: a first request
 * without auth draws a 401 with a session id, and a second one repeats the body with the proof
 * added. Failed transfers are passed on as they are, while refusals become coded errors, with an
 * unconfirmed e-mail told apart from the rest.
 */
#include "core/account/session/account_emails.h"

#include <unicode/utf8.h>

#include "base/error/codes.h"

namespace brelk::account {
namespace {

// Counts Unicode code points rather than bytes. U8_NEXT moves offset past a whole sequence; an
// ill-formed one still counts as one and moves on, so the loop ends on any input.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (offset < length) {
    UChar32 c = 0;
    U8_NEXT(text.data(), offset, length, c);
    ++count;
  }
  return count;
}

}  // namespace

rt::Task<Result<void>> reset_password(const HttpFactory& http, std::string homeserver_url,
                                      records::EmailSession session, std::string password,
                                      bool logout_devices) {
  // Eight characters, not bytes: "пароль" takes 12 bytes but counts as 6 and is refused before a
  // request is sent.
  if (scalar_count(password) < 8) {
    co_return fail(codes::password_short.make());
  }
  const std::string url = trim_trailing_slashes(homeserver_url) + "/_matrix/client/v3/account/password";
  json body = {{"new_password", password}, {"logout_devices", logout_devices}};
  // The first request only learns the interactive-authentication session.
  auto first = co_await call_account_service(http, url, body);
  if (!first) {
    co_return fail(first.error());
  }
  // Only a 401 carries a session to continue. After another status the auth object goes out
  // without one, and the second answer decides the outcome.
  const std::optional<std::string> auth_session =
      first->status == 401 ? text_member(first->body, "session") : std::nullopt;
  body["auth"] = email_identity_auth(session, auth_session);
  auto second = co_await call_account_service(http, url, std::move(body));
  if (!second) {
    co_return fail(second.error());
  }
  if (second->success()) {
    co_return Result<void>{};
  }
  // The proof was sent this time, so a second 401 means the server does not regard the address as
  // verified.
  if (second->status == 401) {
    co_return fail(codes::email_not_confirmed.make());
  }
  co_return fail(account_error_message(second->body, second->status));
}

rt::Task<Result<std::vector<std::string>>> list_account_emails(const HttpFactory& http,
                                                               std::string homeserver_url,
                                                               std::string access_token) {
  auto answer = co_await fetch_account_service(
      http, "GET", trim_trailing_slashes(homeserver_url) + "/_matrix/client/v3/account/3pid",
      std::move(access_token));
  if (!answer) {
    co_return fail(answer.error());
  }
  // A body that fails to parse arrives as null, for example an HTML page from a proxy.
  if (answer->body.is_null()) {
    co_return fail("the homeserver's answer is not JSON (status " + std::to_string(answer->status) + ")");
  }
  std::vector<std::string> addresses;
  // value() throws on JSON that is not an object, so this check has to come first.
  if (!answer->body.is_object()) {
    co_return addresses;
  }
  const json threepids = answer->body.value("threepids", json());
  if (!threepids.is_array()) {
    co_return addresses;
  }
  for (const auto& entry : threepids) {
    // The order matters: value() needs an object, and reading a missing key with [] on a const
    // json is undefined. An entry without a medium yields null, which does not equal "email".
    if (entry.is_object() && entry.value("medium", json()) == "email" && entry.contains("address") &&
        entry["address"].is_string()) {
      addresses.push_back(entry["address"].get<std::string>());
    }
  }
  co_return addresses;
}

rt::Task<Result<void>> add_account_email(const HttpFactory& http, std::string homeserver_url,
                                         std::string access_token, std::string user_id,
                                         records::EmailSession session, std::string password) {
  const std::string url = trim_trailing_slashes(homeserver_url) + "/_matrix/client/v3/account/3pid/add";
  json body = {{"sid", session.sid}, {"client_secret", session.client_secret}};
  // Body and token are copied here because the second request needs them again.
  auto first = co_await call_account_service(http, url, body, access_token);
  if (!first) {
    co_return fail(first.error());
  }
  // The server may accept the address without asking for a password; then no second request is
  // made.
  if (first->success()) {
    co_return Result<void>{};
  }
  if (first->status != 401) {
    co_return fail(account_error_message(first->body, first->status));
  }
  // Echoes the session of the 401 so that the server ties the password to its challenge; if the
  // answer has none, null is sent.
  body["auth"] = {{"type", "m.login.password"},
                  {"identifier", {{"type", "m.id.user"}, {"user", user_id}}},
                  {"password", password},
                  {"session", first->body.is_object() ? first->body.value("session", json()) : json()}};
  auto second = co_await call_account_service(http, url, std::move(body), access_token);
  if (!second) {
    co_return fail(second.error());
  }
  if (second->success()) {
    co_return Result<void>{};
  }
  // An unverified address can show up as the errcode or as a 400 whose error text contains
  // "validated". The second form has to be caught here, since account_error_message looks at the
  // errcode and not at the text.
  if (text_member(second->body, "errcode") == "M_THREEPID_AUTH_FAILED" ||
      (second->status == 400 &&
       text_member(second->body, "error").value_or("").find("validated") != std::string::npos)) {
    co_return fail(codes::email_not_confirmed.make());
  }
  co_return fail(account_error_message(second->body, second->status));
}

rt::Task<Result<void>> remove_account_email(const HttpFactory& http, std::string homeserver_url,
                                            std::string access_token, std::string address) {
  json body = {{"medium", "email"}, {"address", address}};
  // Sent once, with no password step: a 401 is reported as a refusal like other failed statuses.
  auto answer = co_await call_account_service(
      http, trim_trailing_slashes(homeserver_url) + "/_matrix/client/v3/account/3pid/delete", std::move(body),
      std::move(access_token));
  if (!answer) {
    co_return fail(answer.error());
  }
  if (!answer->success()) {
    co_return fail(account_error_message(answer->body, answer->status));
  }
  co_return Result<void>{};
}

}  // namespace brelk::account
