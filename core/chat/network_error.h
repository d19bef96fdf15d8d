#pragma once

#include <string_view>

namespace brelk::chat {

// A delivery failure worth another attempt: a network or transport failure or a server-side one, never a
// size refusal.
bool retryable_send_failure(std::string_view text);

}  // namespace brelk::chat
