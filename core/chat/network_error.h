#pragma once

#include <string_view>

namespace brelk::chat {

// "offline" when the text names a network failure (resolution, reachability, time-out, reset),
// "server_down" otherwise.
std::string_view classify_network_error(std::string_view text);

// A delivery failure worth another attempt: a network or transport failure or a server-side one, never a
// size refusal.
bool retryable_send_failure(std::string_view text);

}  // namespace brelk::chat
