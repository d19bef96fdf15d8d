/*
 * Sends direct requests to the homeserver's account endpoints and runs the e-mail verification on
 * top of them. Requests end in one exchange that answers with status and parsed body; an HTTP
 * refusal is still an answer there, and callers judge the status themselves. Verification has two
 * steps that share an EmailSession: request_email_token fills it with a client secret and the
 * server's sid, and submit_email_code sends both back with the code or link token from the mail.
 */
#include "core/account/session/account_service.h"

#include <openssl/rand.h>

#include <array>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <stdexcept>

#include "base/env/env.h"
#include "base/error/codes.h"
#include "base/log/filter.h"
#include "base/text/text.h"

namespace brelk::account {
namespace {

using records::EmailPurpose;
using records::EmailSession;

json parse_body(const std::string& text) {
  // Parsing runs without exceptions. Text that is not JSON becomes null, so callers can test the
  // type and still have the status.
  json body = json::parse(text, nullptr, false);
  return body.is_discarded() ? json() : body;
}

rt::Task<Result<ServiceAnswer>> exchange(const HttpFactory& http, http::Request request) {
  // The client must outlive its transfer: destroying it cancels the request.
  std::shared_ptr<http::Sender> sender = http();
  auto response = co_await sender->send(std::move(request));
  if (!response) {
    co_return fail(response.error());
  }
  co_return ServiceAnswer{response->status, parse_body(response->body)};
}

// Also true for empty text; the caller has already turned away codes shorter than four characters.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

rt::Task<Result<ServiceAnswer>> call_account_service(const HttpFactory& http, std::string url, json body,
                                                     std::optional<std::string> access_token) {
  http::Request request;
  request.method = "POST";
  request.url = std::move(url);
  // Strings in the body must be valid UTF-8, since dump() throws on others.
  request.body = body.dump();
  request.headers.emplace_back("Content-Type", "application/json");
  if (access_token) {
    request.headers.emplace_back("Authorization", "Bearer " + *access_token);
  }
  co_return co_await exchange(http, std::move(request));
}

rt::Task<Result<ServiceAnswer>> fetch_account_service(const HttpFactory& http, std::string method,
                                                      std::string url,
                                                      std::optional<std::string> access_token,
                                                      bool follow_redirects) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  // When redirects are not followed, the caller sees the 3xx status itself; submit_email_code
  // depends on that.
  request.follow_redirects = follow_redirects;
  if (access_token) {
    request.headers.emplace_back("Authorization", "Bearer " + *access_token);
  }
  co_return co_await exchange(http, std::move(request));
}

Error account_error_message(const json& body, int status) {
  std::optional<std::string> errcode;
  if (body.is_object()) {
    // An errcode that is empty or not a string counts as missing.
    if (auto found = body.find("errcode");
        found != body.end() && found->is_string() && !found->get_ref<const std::string&>().empty()) {
      errcode = found->get<std::string>();
    }
  }
  // A null body with status 502, for instance, ends here with just the status.
  if (!errcode) {
    return codes::server_refused(status);
  }
  // Errcodes are compared exactly, including case, and several may share one code. The table holds
  // pointers, so an error is made just for the entry that matches.
  static const std::array<std::pair<std::string_view, const codes::Code*>, 12> table{{
      {"M_BAD_JSON", &codes::email_invalid},
      {"M_INVALID_PARAM", &codes::email_invalid},
      {"M_UNRECOGNIZED", &codes::email_unsupported},
      {"M_THREEPID_MEDIUM_NOT_SUPPORTED", &codes::email_unsupported},
      {"M_THREEPID_AUTH_FAILED", &codes::email_not_confirmed},
      {"M_THREEPID_DENIED", &codes::email_denied},
      {"M_THREEPID_NOT_FOUND", &codes::email_not_found},
      {"M_THREEPID_IN_USE", &codes::email_in_use},
      {"M_Zorv_Email_Unavailable", &codes::email_unavailable},
      {"M_FORBIDDEN", &codes::access_denied},
      {"M_WEAK_PASSWORD", &codes::password_weak},
      {"M_LIMIT_EXCEEDED", &codes::rate_limited},
  }};
  for (const auto& [name, code] : table) {
    if (name == *errcode) {
      return code->make();
    }
  }
  // An errcode outside the table is kept in the error beside the status.
  return codes::server_refused(status, *errcode);
}

Result<std::string> with_query(std::string_view url,
                               std::initializer_list<std::pair<std::string_view, std::string_view>> params) {
  auto parsed = boost::urls::parse_uri_reference(url);
  if (!parsed) {
    return fail(parsed.error().message());
  }
  boost::urls::url built(*parsed);
  for (const auto& [key, value] : params) {
    // append() percent-encodes what would break the query, so a pasted token "a&b" goes out as
    // "a%26b"; parameters already in the URL stay.
    built.params().append({key, value});
  }
  return std::string(built.buffer());
}

std::string trim_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') {
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::optional<std::string> text_member(const json& value, std::string_view key) {
  // Covers the null that an unparsable body turns into, so callers can pass any answer without
  // checking it.
  if (!value.is_object()) {
    return std::nullopt;
  }
  auto found = value.find(key);
  if (found == value.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

std::optional<std::string> token_parameter(std::string_view text, std::string_view stops) {
  auto token = text.find("token=");
  if (token == std::string_view::npos) {
    return std::nullopt;
  }
  // 6 is the length of "token=". If no stop character follows, find_first_of gives npos and the
  // token runs to the end of the text.
  std::string_view rest = text.substr(token + 6);
  return std::string(rest.substr(0, rest.find_first_of(stops)));
}

std::string random_alnum_id() {
  static constexpr std::string_view alphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out;
  // One block of 64 bytes nearly always yields 32 characters; if too many bytes are rejected,
  // another block is drawn.
  while (out.size() < 32) {
    std::array<unsigned char, 64> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
      // The id serves as the client secret of a verification, so without secure randomness there
      // is no fallback to a weaker source.
      throw std::runtime_error("no secure random source");
    }
    for (unsigned char byte : bytes) {
      // 248 = 4 * 62: rejecting the rest keeps every character equally likely.
      if (byte < 248 && out.size() < 32) {
        // Byte 65, for example, gives index 3 and so "d".
        out.push_back(alphabet[byte % alphabet.size()]);
      }
    }
  }
  return out;
}

std::string email_code_from_input(std::string_view input) {
  std::string_view trimmed = text::trim_white_space(input);
  // A pasted link is recognised first, because the clean-up below would strip dashes that belong
  // to its token. "...?token=ab-c&sid=1" gives "ab-c".
  if (auto token = token_parameter(trimmed, "\n #&")) {
    return *token;
  }
  std::string code;
  // Codes may be typed in groups: "123 456" and "123-456" both become "123456".
  for (char c : trimmed) {
    if (c != ' ' && c != '-') {
      code.push_back(c);
    }
  }
  return code;
}

json email_identity_auth(const EmailSession& session, std::optional<std::string> auth_session) {
  json auth = {{"type", "m.login.email.identity"},
               {"threepid_creds", {{"sid", session.sid}, {"client_secret", session.client_secret}}}};
  // With no known session the member is left out instead of being sent as null.
  if (auth_session) {
    auth["session"] = *auth_session;
  }
  return auth;
}

std::string mail_language() {
  auto lang = env::get("LANG");
  // A plain prefix test: "en_US.UTF-8" gives "en", while "C", an unset variable or invalid UTF-8
  // gives "ru".
  return lang && log::is_valid_utf8(*lang) && lang->starts_with("en") ? "en" : "ru";
}

std::string_view email_request_path(EmailPurpose purpose) {
  switch (purpose) {
    case EmailPurpose::register_:
      return "/_matrix/client/v3/register/email/requestToken";
    case EmailPurpose::password_reset:
      return "/_matrix/client/v3/account/password/email/requestToken";
    case EmailPurpose::add_to_account:
      return "/_matrix/client/v3/account/3pid/email/requestToken";
  }
  // Reached only by a value outside the enumerators. With no default label, compilers can warn
  // when a new purpose lacks a path.
  return {};
}

// Must stay in step with email_request_path: a token is submitted under the same purpose its mail
// was requested for.
std::string_view email_link_token_path(EmailPurpose purpose) {
  switch (purpose) {
    case EmailPurpose::register_:
      return "/_matrix/client/unstable/registration/email/submit_token";
    case EmailPurpose::password_reset:
      return "/_synapse/client/password_reset/email/submit_token";
    case EmailPurpose::add_to_account:
      return "/_matrix/client/unstable/add_threepid/email/submit_token";
  }
  return {};
}

rt::Task<Result<EmailSession>> request_email_token(const HttpFactory& http,
                                                   std::optional<std::string> access_token,
                                                   std::string homeserver, std::string email,
                                                   std::optional<EmailSession> previous,
                                                   EmailPurpose purpose) {
  const std::string address(text::trim_white_space(email));
  // The search for "@" comes first, so front() and back() are not reached with an empty address.
  // "@hs" and "alice@" are refused; the rest is left to the server.
  if (address.find('@') == std::string::npos || address.front() == '@' || address.back() == '@') {
    co_return fail(codes::email_invalid.make());
  }
  EmailSession session{purpose, address, {}, {}, 1};
  // A repeat for the same address and purpose keeps the secret and raises the attempt, say from 1
  // to 2; under the Matrix rules a server sends another mail only when the attempt number grows. A
  // changed address or purpose starts over with a new secret at attempt 1.
  if (previous && previous->email == address && previous->purpose == purpose) {
    session.client_secret = previous->client_secret;
    session.send_attempt = previous->send_attempt + 1;
  } else {
    session.client_secret = random_alnum_id();
  }
  json body = {{"email", address},
               {"client_secret", session.client_secret},
               {"send_attempt", session.send_attempt},
               {"lang", mail_language()}};
  auto answer = co_await call_account_service(
      http, trim_trailing_slashes(homeserver) + std::string(email_request_path(purpose)), std::move(body),
      std::move(access_token));
  if (!answer) {
    co_return fail(answer.error());
  }
  if (!answer->success()) {
    co_return fail(account_error_message(answer->body, answer->status));
  }
  auto sid = text_member(answer->body, "sid");
  // Without a sid the code could not be submitted later, so a success answer lacking it counts as
  // a failure.
  if (!sid) {
    co_return fail(codes::server_refused_no_sid.make());
  }
  session.sid = std::move(*sid);
  // The caller has to keep this session: submitting needs its sid and secret, and a resend needs
  // its attempt number.
  co_return session;
}

rt::Task<Result<void>> submit_email_code(const HttpFactory& http, std::string base_url, EmailSession session,
                                         std::string input) {
  // Tested on the raw input before a code is extracted, because such a link could hold a "token="
  // that would be taken for the code.
  if (input.find("/_zorv/email/verify") != std::string::npos) {
    co_return fail(codes::email_link_in_browser.make());
  }
  const std::string code = email_code_from_input(input);
  if (code.size() <= 3) {
    co_return fail(codes::email_code_missing.make());
  }
  const std::string base = trim_trailing_slashes(base_url);
  // Four to eight digits are tried as a typed code first; longer or mixed input, such as a link
  // token, goes straight to the link path below.
  if (code.size() <= 8 && all_digits(code)) {
    json body = {{"sid", session.sid}, {"client_secret", session.client_secret}, {"code", code}};
    auto answer = co_await call_account_service(http, base + "/_zorv/email/submit", std::move(body));
    if (!answer) {
      co_return fail(answer.error());
    }
    if (answer->success()) {
      co_return Result<void>{};
    }
    if (answer->status == 400) {
      co_return fail(codes::email_code_wrong.make());
    }
    // 404 and 405 suggest that the server lacks this endpoint, so the digits fall through and are
    // tried as a link token. Other refusals end here.
    if (answer->status != 404 && answer->status != 405) {
      co_return fail(account_error_message(answer->body, answer->status));
    }
  }
  auto url = with_query(base + std::string(email_link_token_path(session.purpose)),
                        {{"token", code}, {"client_secret", session.client_secret}, {"sid", session.sid}});
  if (!url) {
    co_return fail(url.error());
  }
  // Password reset takes the token by POST, the other two purposes by GET; in both cases the
  // values travel in the query and there is no body.
  const bool post = session.purpose == records::EmailPurpose::password_reset;
  std::string method = post ? "POST" : "GET";
  // Redirects are not followed, so a 302 to a result page arrives as it is and passes the check
  // below as success.
  auto answer = co_await fetch_account_service(http, std::move(method), *url, std::nullopt, false);
  if (!answer) {
    co_return fail(answer.error());
  }
  if (answer->status < 200 || answer->status > 399) {
    co_return fail(codes::email_code_wrong_link.make());
  }
  co_return Result<void>{};
}

}  // namespace brelk::account
