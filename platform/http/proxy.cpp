#include "platform/http/proxy.h"

#include <cctype>
#include <optional>

#include "base/env/env.h"

namespace brelk::http {

namespace {

std::optional<std::string> first_set(std::string_view upper, std::string_view lower) {
  for (auto name : {upper, lower}) {
    if (auto value = env::get(name); value && !value->empty())
      return value;
  }
  return std::nullopt;
}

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
  const bool secure = starts_with_ignoring_case(url, "https:");
  auto proxy = secure ? first_set("HTTPS_PROXY", "https_proxy") : first_set("HTTP_PROXY", "http_proxy");
  if (!proxy)
    return {};
  return {.proxy = *proxy, .no_proxy = first_set("NO_PROXY", "no_proxy").value_or("")};
}

}  // namespace brelk::http
