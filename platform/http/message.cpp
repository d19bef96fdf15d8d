/*
 * Looks up response headers and supplies a reason phrase for a status. The lookup walks the header
 * list in order, and reason_or_default() falls back on the fixed table in canonical_reason() when
 * the response has no phrase of its own.
 */
#include "platform/http/message.h"

#include <algorithm>
#include <cctype>

namespace brelk::http {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // A plain char above 0x7F may be negative, which tolower does not accept; hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

// The view points into this response's headers, so it must not outlive them or a change to them.
std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name))
      return value;
  }
  return std::nullopt;
}

std::string Response::reason_or_default() const {
  if (!reason.empty())
    return reason;
  // Still empty for a status outside the table, such as 418.
  return std::string(canonical_reason(status));
}

// The views refer to string literals, so they stay valid for the whole run.
std::string_view canonical_reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

}  // namespace brelk::http
