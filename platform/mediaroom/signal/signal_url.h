#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::mediaroom {

// What the signalling URL carries besides the server address.
struct SignalUrlParams {
  std::string token{};
  bool auto_subscribe = true;
  bool adaptive_stream = false;
  // Set when resuming a session: the participant sid the server gave us at join.
  std::optional<std::string> resume_sid{};
};

// The protocol version we speak.
inline constexpr int kProtocolVersion = 15;

// Builds the WebSocket URL of the signalling endpoint: the server URL (ws, wss, http or https; http(s)
// become ws(s)) with "/rtc" appended to its path and the join parameters in the query, the access
// token among them as the protocol wants it.
Result<std::string> signal_url(std::string_view server_url, const SignalUrlParams& params);

}  // namespace brelk::mediaroom
