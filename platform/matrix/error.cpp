#include "platform/matrix/error.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <iomanip>
#include <limits>
#include <locale>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/text/json_read.h"

namespace brelk::matrix {

namespace {

// A server's wait is a hint; past a day it is a fault, and a larger count would overflow in conversion.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24);

template <class Unit>
std::chrono::milliseconds clamped_wait(std::int64_t count) {
  constexpr std::int64_t longest = std::chrono::duration_cast<Unit>(kLongestWait).count();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      Unit(std::clamp<std::int64_t>(count, 0, longest)));
}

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
  if (retry_at)
    return std::move(result).with_retry_after(*retry_at);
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
      // An unsigned count past the signed range is as long as the longest wait.
      parsed.retry_after = clamped_wait<std::chrono::milliseconds>(
          json_read::as_i64(*wait).value_or(std::numeric_limits<std::int64_t>::max()));
    }
    if (auto soft = body.find("soft_logout"); soft != body.end() && soft->is_boolean())
      parsed.soft_logout = *soft;
  }
  if (!parsed.retry_after) {
    // Retry-After names either a delay in seconds or a point in time.
    if (auto header = response.header("Retry-After")) {
      const bool digits = !header->empty() && header->find_first_not_of("0123456789") == std::string::npos;
      std::int64_t seconds = 0;
      auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), seconds);
      if (digits && ec == std::errc::result_out_of_range)
        seconds = std::numeric_limits<std::int64_t>::max();
      if (digits && (ec == std::errc() || ec == std::errc::result_out_of_range)) {
        parsed.retry_after = clamped_wait<std::chrono::seconds>(seconds);
      } else {
        parsed.retry_at = parse_http_date(*header);
      }
    }
  }
  if (parsed.error.empty())
    parsed.error = response.reason_or_default();
  return parsed;
}

std::optional<std::chrono::system_clock::time_point> parse_http_date(std::string_view text) {
  std::tm parts{};
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  in >> std::get_time(&parts, "%a, %d %b %Y %H:%M:%S GMT");
  if (in.fail() || in.peek() != std::char_traits<char>::eof())
    return std::nullopt;
  const std::time_t seconds = ::timegm(&parts);
  if (seconds == static_cast<std::time_t>(-1))
    return std::nullopt;
  return std::chrono::system_clock::from_time_t(seconds);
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
