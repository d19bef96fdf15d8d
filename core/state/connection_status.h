#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/records/connection.h"

namespace brelk::state {

// "offline" when the failure is a request that got no answer for a name-resolution, routing, time-out
// or reset problem (the user's network is down), else "server_down".
std::string classify_network_error(const Error& error);

// The same judgement of the text the connection router keeps about the path in use: that text is all
// the router tells, so its words decide.
std::string classify_route_label(std::string_view label);

// The wait before the next sync round after `failures` failed rounds in a row (1 s, 2 s, 4 s, 8 s,
// 15 s, then 30 s).
std::chrono::seconds sync_backoff(std::uint32_t failures);

// A status with only its state word set.
records::SyncStatus plain_status(std::string state);

// The state word says the server cannot be reached now.
bool is_down(std::string_view state);

}  // namespace brelk::state
