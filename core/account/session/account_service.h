#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/records/account.h"
#include "base/runtime/executor.h"
#include "platform/http/client.h"

// The account steps the Matrix client does not offer: direct JSON calls to the homeserver, the error
// codes they share, and e-mail verification.
namespace brelk::account {

using json = nlohmann::json;

// Every account-service request gets a client of its own.
using HttpFactory = std::function<std::shared_ptr<http::Sender>()>;

// An answer of the homeserver: any status, the body as JSON (null when empty or not JSON).
struct ServiceAnswer {
  int status = 0;
  json body;
  bool success() const { return status >= 200 && status < 300; }
};

// One JSON POST, with "Bearer <token>" when a token is given; only transport failures are errors.
rt::Task<Result<ServiceAnswer>> call_account_service(const HttpFactory& http, std::string url, json body,
                                                     std::optional<std::string> access_token = std::nullopt);
// A request without a body (GET, or the POST of a link-token confirmation).
rt::Task<Result<ServiceAnswer>> fetch_account_service(const HttpFactory& http, std::string method,
                                                      std::string url,
                                                      std::optional<std::string> access_token = std::nullopt,
                                                      bool follow_redirects = true);

// The coded error of a failed answer, picked by its errcode alone.
Error account_error_message(const json& body, int status);

// `url` with form-encoded query parameters appended, or the URL parser's error.
Result<std::string> with_query(std::string_view url,
                               std::initializer_list<std::pair<std::string_view, std::string_view>> params);

std::string trim_trailing_slashes(std::string_view text);
// The member's text when `value` is an object holding a text under `key`.
std::optional<std::string> text_member(const json& value, std::string_view key);
// What follows "token=" in a pasted link, up to the first of `stops`; nullopt without "token=".
std::optional<std::string> token_parameter(std::string_view text, std::string_view stops);
// 32 letters and digits from a secure source: the client secret of an e-mail verification.
std::string random_alnum_id();
// The code to submit from what the user typed or pasted (a link's token, or digits without blanks and
// hyphens).
std::string email_code_from_input(std::string_view input);
// The interactive-authentication object of the e-mail stage.
json email_identity_auth(const records::EmailSession& session, std::optional<std::string> auth_session);
// "en" when LANG starts with "en", else "ru": the language of verification e-mails.
std::string mail_language();

std::string_view email_request_path(records::EmailPurpose purpose);
std::string_view email_link_token_path(records::EmailPurpose purpose);

// Asks the homeserver to mail a code; reuses `previous` when it is for the same address and purpose.
rt::Task<Result<records::EmailSession>> request_email_token(const HttpFactory& http,
                                                            std::optional<std::string> access_token,
                                                            std::string homeserver, std::string email,
                                                            std::optional<records::EmailSession> previous,
                                                            records::EmailPurpose purpose);

// Confirms a verification with the short code from the e-mail or the token of its link.
rt::Task<Result<void>> submit_email_code(const HttpFactory& http, std::string base_url,
                                         records::EmailSession session, std::string code);

}  // namespace brelk::account
