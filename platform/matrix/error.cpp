#include "platform/matrix/error.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace brelk::matrix {

namespace {

// "[429 / M_LIMIT_EXCEEDED] ", or "[502] " without an errcode.
std::string text_prefix(int status, const std::string& errcode) {
  std::string prefix = "[" + std::to_string(status);
  if (!errcode.empty())
    prefix += " / " + errcode;
  return prefix + "] ";
}

}  // namespace

std::string MatrixError::text() const {
  return text_prefix(status, errcode) + error;
}

Error MatrixError::to_error() const {
  Error result = Error(text()).with_kind(ServerAnswer{status, errcode});
  if (retry_after)
    return std::move(result).with_retry_after(std::chrono::nanoseconds(*retry_after));
  return result;
}

MatrixError parse_matrix_error(const http::Response& response) {
  MatrixError parsed{.status = response.status};
  auto body = nlohmann::json::parse(response.body, nullptr, false);
  if (body.is_object()) {
    if (auto code = body.find("errcode"); code != body.end() && code->is_string())
      parsed.errcode = *code;
    if (auto text = body.find("error"); text != body.end() && text->is_string())
      parsed.error = *text;
    if (auto wait = body.find("retry_after_ms"); wait != body.end() && wait->is_number_integer()) {
      parsed.retry_after = std::chrono::milliseconds(std::max<std::int64_t>(0, wait->get<std::int64_t>()));
    }
    if (auto soft = body.find("soft_logout"); soft != body.end() && soft->is_boolean())
      parsed.soft_logout = *soft;
  }
  if (!parsed.retry_after) {
    // Only the delay-seconds form; an HTTP date here is rare enough to treat as no hint.
    if (auto header = response.header("Retry-After")) {
      long long seconds = 0;
      auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), seconds);
      if (ec == std::errc() && end == header->data() + header->size() && seconds >= 0) {
        parsed.retry_after = std::chrono::seconds(seconds);
      }
    }
  }
  if (parsed.error.empty())
    parsed.error = response.reason_or_default();
  return parsed;
}

std::optional<MatrixError> matrix_error_in(const Error& error) {
  const auto* answer = std::get_if<ServerAnswer>(error.kind());
  if (answer == nullptr) {
    return std::nullopt;
  }
  // The server's words are in the message of the link that recorded the answer: the last one sharing it.
  const Error* made = &error;
  while (made->cause() != nullptr && made->cause()->kind() == error.kind()) {
    made = made->cause();
  }
  MatrixError parsed{.status = answer->status, .errcode = answer->errcode, .error = made->message()};
  if (const std::string prefix = text_prefix(answer->status, answer->errcode);
      parsed.error.starts_with(prefix)) {
    parsed.error.erase(0, prefix.size());
  }
  return parsed;
}

}  // namespace brelk::matrix
