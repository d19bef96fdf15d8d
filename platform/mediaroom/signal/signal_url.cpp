/*
 * Turns a server address and join parameters into the WebSocket URL of the signalling endpoint.
 * The scheme and host are checked first, then the path is extended and the query built; a query or
 * fragment in the given address is dropped.
 */
#include "platform/mediaroom/signal/signal_url.h"

#include <boost/url.hpp>

namespace brelk::mediaroom {

Result<std::string> signal_url(std::string_view server_url, const SignalUrlParams& params) {
  auto parsed = boost::urls::parse_uri(server_url);
  if (!parsed) {
    return fail("signal: invalid server URL");
  }
  // The parse result is only a view of the input, so an editable copy is made.
  boost::urls::url url = *parsed;
  const std::string scheme = url.scheme();
  if (scheme == "http") {
    url.set_scheme("ws");
  } else if (scheme == "https") {
    url.set_scheme("wss");
  } else if (scheme != "ws" && scheme != "wss") {
    return fail("signal: unsupported URL scheme " + scheme);
  }
  // Catches addresses such as "ws:/path", which parse but name no host.
  if (!url.has_authority() || url.host().empty()) {
    return fail("signal: server URL has no host");
  }
  std::string path = url.path();
  // Keeps "/base/" from becoming "/base//rtc".
  while (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
  url.set_path(path + "/rtc");
  // Every value is percent-encoded beyond the unreserved characters, so that a "+" in a token cannot
  // read as a space on the server.
  std::string query;
  auto add = [&](std::string_view key, std::string_view value) {
    if (!query.empty()) {
      query.push_back('&');
    }
    query.append(key);
    query.push_back('=');
    query.append(boost::urls::encode(value, boost::urls::unreserved_chars));
  };
  add("access_token", params.token);
  add("auto_subscribe", params.auto_subscribe ? "1" : "0");
  add("sdk", "cpp");
  add("version", "0.1.0");
  add("protocol", std::to_string(kProtocolVersion));
  add("adaptive_stream", params.adaptive_stream ? "1" : "0");
  if (params.resume_sid) {
    add("reconnect", "1");
    add("sid", *params.resume_sid);
  }
  // The values are already encoded; encoding them again would turn "%2B" into "%252B".
  url.set_encoded_query(query);
  url.remove_fragment();
  return std::string(url.buffer());
}

}  // namespace brelk::mediaroom
