#include "base/net/proxy_env.h"

#include <boost/url/parse.hpp>

#include "base/env/env.h"
#include "base/text/base64.h"
#include "base/text/text.h"

namespace brelk::net {

namespace {

std::optional<std::string> first_set(std::string_view upper, std::string_view lower) {
  for (auto name : {upper, lower}) {
    if (auto value = env::get(name); value && !value->empty()) {
      return value;
    }
  }
  return std::nullopt;
}

// "name", "name:port", ".name", "[v6]:port" → the host part in lower case.
std::string entry_host(std::string_view entry) {
  if (entry.starts_with('[')) {
    const auto close = entry.find(']');
    return text::to_lower(
        entry.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  if (entry.find(':') == entry.rfind(':')) {
    entry = entry.substr(0, entry.find(':'));
  }
  if (entry.starts_with('.')) {
    entry.remove_prefix(1);
  }
  return text::to_lower(entry);
}

}  // namespace

std::optional<std::string> proxy_variable(bool secure) {
  return secure ? first_set("HTTPS_PROXY", "https_proxy") : first_set("HTTP_PROXY", "http_proxy");
}

std::string no_proxy_variable() {
  return first_set("NO_PROXY", "no_proxy").value_or("");
}

bool no_proxy_covers(std::string_view no_proxy, std::string_view host) {
  std::string wanted = text::to_lower(host);
  if (wanted.starts_with('[') && wanted.ends_with(']')) {
    wanted = wanted.substr(1, wanted.size() - 2);
  }
  std::size_t start = 0;
  while (start <= no_proxy.size()) {
    const auto comma = no_proxy.find(',', start);
    const auto raw =
        no_proxy.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::string_view entry = text::trim_white_space(raw);
    if (entry == "*") {
      return true;
    }
    if (const std::string name = entry_host(entry); !name.empty()) {
      if (wanted == name || (wanted.size() > name.size() && wanted.ends_with(name) &&
                             wanted[wanted.size() - name.size() - 1] == '.')) {
        return true;
      }
    }
    if (comma == std::string_view::npos) {
      break;
    }
    start = comma + 1;
  }
  return false;
}

std::string basic_proxy_authorization(std::string_view user, std::string_view password) {
  const std::string credentials = std::string(user) + ":" + std::string(password);
  return "Basic " + base64::encode_padded(base64::as_bytes(credentials));
}

std::optional<ProxyAddress> proxy_for(std::string_view scheme, std::string_view host) {
  const std::string kind = text::to_lower(scheme);
  auto proxy = proxy_variable(kind == "https" || kind == "wss");
  if (!proxy || no_proxy_covers(no_proxy_variable(), host)) {
    return std::nullopt;
  }
  // A bare "host:port" is read as an http:// proxy, as curl reads it.
  const std::string text = proxy->find("://") == std::string::npos ? "http://" + *proxy : *proxy;
  auto url = boost::urls::parse_uri(text);
  if (!url || url->scheme() != "http" || url->host().empty()) {
    return std::nullopt;
  }
  std::string authorization;
  if (url->has_userinfo()) {
    authorization = basic_proxy_authorization(url->user(), url->password());
  }
  return ProxyAddress{.host = std::string(url->host_address()),
                      .port = url->has_port() ? std::string(url->port()) : std::string("80"),
                      .authorization = std::move(authorization)};
}

}  // namespace brelk::net
