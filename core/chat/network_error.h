#pragma once

#include "base/error/error.h"

namespace brelk::chat {

// A delivery failure worth another attempt: a request that got no answer (unless the caller gave up on
// it) or a server-side failure, never a size refusal.
bool retryable_send_failure(const Error& error);

}  // namespace brelk::chat
