/*
 * Picks the proxy for one request from the configured mode; only environment mode looks at the
 * URL, and then only at its scheme.
 */
#include "platform/http/proxy.h"

#include <cctype>
#include <optional>

#include "base/net/proxy_env.h"

namespace brelk::http {

namespace {

// Only `text` is lowered, so `prefix` must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
      return false;
  }
  return true;
}

}  // namespace

ProxyChoice choose_proxy(const ProxySettings& settings, std::string_view url) {
  switch (settings.mode) {
    case ProxyMode::off:
      return {};
    case ProxyMode::fixed:
      return {.proxy = settings.url, .no_proxy = {}};
    case ProxyMode::environment:
      break;
  }
  // The colon keeps a longer scheme that merely begins with "https" from matching.
  const bool secure = starts_with_ignoring_case(url, "https:");
  auto proxy = net::proxy_variable(secure);
  if (!proxy)
    return {};
  return {.proxy = *proxy, .no_proxy = net::no_proxy_variable()};
}

}  // namespace brelk::http
