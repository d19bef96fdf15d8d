/*
 * Cuts an address down to its host by dropping the scheme, slashes, path, query and port in turn.
 */
#include "core/voice/ice_server_host.h"

namespace brelk::voice {

std::optional<std::string> server_host_of_url(std::string_view url) {
  std::string_view rest = url;
  if (auto colon = rest.find(':'); colon != std::string_view::npos) {
    rest.remove_prefix(colon + 1);
  }
  while (rest.starts_with("//")) {
    rest.remove_prefix(2);
  }
  rest = rest.substr(0, rest.find_first_of("/?"));
  std::string_view host;
  if (rest.starts_with('[')) {
    host = rest.substr(0, rest.find(']'));
    while (host.starts_with('[')) {
      host.remove_prefix(1);
    }
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  if (host.empty()) {
    return std::nullopt;
  }
  return std::string(host);
}

}  // namespace brelk::voice
