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

namespace {

// "[401 / M_UNKNOWN_TOKEN] text" or "[502] text".
std::optional<MatrixError> parse_text(const std::string& text) {
  if (text.size() < 5 || text.front() != '[') {
    return std::nullopt;
  }
  const auto close = text.find("] ");
  if (close == std::string::npos) {
    return std::nullopt;
  }
  const std::string inside = text.substr(1, close - 1);
  const auto slash = inside.find(" / ");
  const std::string digits = inside.substr(0, slash);
  MatrixError parsed;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed.status);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.size() != 3) {
    return std::nullopt;
  }
  if (slash != std::string::npos) {
    parsed.errcode = inside.substr(slash + 3);
  }
  parsed.error = text.substr(close + 2);
  return parsed;
}

}  // namespace

std::optional<MatrixError> matrix_error_in(const Error& error) {
  for (const Error* current = &error; current != nullptr; current = current->cause()) {
    if (auto parsed = parse_text(current->message())) {
      return parsed;
    }
  }
  return std::nullopt;
}

}  // namespace brelk::matrix
