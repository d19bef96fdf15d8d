#include "platform/matrix/error.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace brelk::matrix {

std::string MatrixError::text() const {
  std::string prefix = "[" + std::to_string(status);
  if (!errcode.empty())
    prefix += " / " + errcode;
  return prefix + "] " + error;
}

Error MatrixError::to_error() const {
  Error result(text());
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

}  // namespace brelk::matrix
