#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brelk::net {

// The proxy the process's variables name for a scheme: HTTPS_PROXY for https and wss, HTTP_PROXY for
// http and ws (either name in lower case too); nullopt when none is set.
std::optional<std::string> proxy_variable(bool secure);
// NO_PROXY (or no_proxy), empty when unset.
std::string no_proxy_variable();

// Whether a NO_PROXY list (comma-separated; "*" for every host; a name covers itself and its
// subdomains, with or without a leading dot) sends `host` direct. Ports in entries are ignored.
bool no_proxy_covers(std::string_view no_proxy, std::string_view host);

struct ProxyAddress {
  std::string host;
  std::string port;
  // The Proxy-Authorization value for credentials in the address ("http://user:pass@host:port"), as
  // curl sends them (Basic); empty when it names none.
  std::string authorization;
};

// "Basic <base64 of user:password>", the Proxy-Authorization curl sends for credentials in a proxy address.
std::string basic_proxy_authorization(std::string_view user, std::string_view password);

// The proxy a connection of `scheme` to `host` goes through by the process's variables, as
// "http://[user:pass@]host:port"; nullopt for a direct connection or a proxy address that cannot be read.
std::optional<ProxyAddress> proxy_for(std::string_view scheme, std::string_view host);

}  // namespace brelk::net
