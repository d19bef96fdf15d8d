#pragma once

#include <string>
#include <string_view>

namespace brelk::http {

enum class ProxyMode {
  environment,  // HTTPS_PROXY / HTTP_PROXY and NO_PROXY, read through brelk::env
  off,          // always direct
  fixed,        // the given address for every request
};

struct ProxySettings {
  ProxyMode mode = ProxyMode::environment;
  std::string url{};  // for ProxyMode::fixed
};

// What a transfer is told: `proxy` empty means direct; `no_proxy` lists hosts that skip it.
struct ProxyChoice {
  std::string proxy;
  std::string no_proxy;
};

// The proxy for a request to `url`. https addresses use HTTPS_PROXY, plain http ones HTTP_PROXY
// (either name in lower case too); NO_PROXY applies in environment mode only.
ProxyChoice choose_proxy(const ProxySettings& settings, std::string_view url);

}  // namespace brelk::http
