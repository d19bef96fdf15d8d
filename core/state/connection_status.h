#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/records/connection.h"

namespace brelk::state {

// "offline" when a failure's text names a name-resolution, routing, time-out or reset problem (the
// user's network is down), else "server_down".
std::string classify_network_error(std::string_view text);

// The wait before the next sync round after `failures` failed rounds in a row (1 s, 2 s, 4 s, 8 s,
// 15 s, then 30 s).
std::chrono::seconds sync_backoff(std::uint32_t failures);

// A status with only its state word set.
records::SyncStatus plain_status(std::string state);

// The state word says the server cannot be reached now.
bool is_down(std::string_view state);

}  // namespace brelk::state
