/*
 * Sends a request that the server may want confirmed by password, and turns refusals into text for
 * the user. The first attempt goes out without the password; only a 401 that lists authentication
 * flows leads to a second and last one. Failures on either attempt pass through
 * password_error_text, on the second by way of password_call_error.
 */
#include "core/settings/password_call.h"

#include "base/text/json_read.h"
#include "platform/matrix/error.h"

namespace brelk::settings {
namespace {

using nlohmann::json;

bool is_success(int status) {
  return status >= 200 && status < 300;
}

// A 401 answer that asks for interactive authentication carries its flows.
std::optional<json> interactive_auth_answer(const http::Response& response) {
  if (response.status != 401) {
    return std::nullopt;
  }
  // Parsing without exceptions turns a body that is not JSON into a discarded value. That is no
  // object, so it ends as "no challenge".
  json body = json::parse(response.body, nullptr, false);
  if (!body.is_object() || !body.contains("flows")) {
    return std::nullopt;
  }
  return body;
}

}  // namespace

std::string password_error_text(std::string_view text) {
  auto has = [text](std::string_view part) { return text.find(part) != std::string_view::npos; };
  // The code may stand anywhere in the text, so "[403 / M_FORBIDDEN] ..." matches as well as a
  // bare code.
  if (has("M_FORBIDDEN") || has("Invalid password") || has("invalid password")) {
    return "неверный текущий пароль";
  }
  if (has("M_WEAK_PASSWORD")) {
    return "пароль слишком простой";
  }
  if (has("M_LIMIT_EXCEEDED")) {
    return "слишком часто — подождите минуту";
  }
  return std::string(text);
}

std::string password_call_error(const std::optional<json>& uia_answer, std::string_view failure) {
  if (uia_answer) {
    auto errcode = json_read::string_at(*uia_answer, "errcode");
    // The answer's own code says more than the status text, so it goes first: "M_UNKNOWN" with the
    // error "odd" gives "M_UNKNOWN: odd". With no code, `failure` is used.
    if (errcode && !errcode->empty()) {
      if (*errcode == "M_FORBIDDEN") {
        return "неверный текущий пароль";
      }
      return password_error_text(*errcode + ": " + json_read::text_at(*uia_answer, "error"));
    }
  }
  return password_error_text(failure);
}

rt::Task<Result<void>> call_with_password(matrix::Client& client, matrix::ApiRequest request,
                                          std::string password) {
  // Not moved, because the same request is needed again for the second attempt.
  auto first = co_await client.send(request);
  if (!first) {
    co_return fail(password_error_text(first.error().chain_text()));
  }
  if (is_success(first->status)) {
    co_return Result<void>{};
  }
  // A 401 without flows is an ordinary refusal, and the password is not sent in reply to it.
  auto challenge = interactive_auth_answer(*first);
  if (!challenge) {
    co_return fail(password_error_text(matrix::parse_matrix_error(*first).text()));
  }

  json auth = {{"type", "m.login.password"},
               {"identifier", {{"type", "m.id.user"}, {"user", client.user_id().value_or("")}}},
               {"password", std::move(password)}};
  // Ties the second attempt to the challenge just received; left out when the server named no
  // session.
  if (auto session = json_read::string_at(*challenge, "session")) {
    auth["session"] = *session;
  }
  // The confirmation is a member of the body, so a missing or non-object body is first made an
  // empty object.
  if (!request.body || !request.body->is_object()) {
    request.body = json::object();
  }
  (*request.body)["auth"] = std::move(auth);
  auto second = co_await client.send(std::move(request));
  if (!second) {
    co_return fail(password_call_error(std::nullopt, second.error().chain_text()));
  }
  if (is_success(second->status)) {
    co_return Result<void>{};
  }
  co_return fail(
      password_call_error(interactive_auth_answer(*second), matrix::parse_matrix_error(*second).text()));
}

}  // namespace brelk::settings
