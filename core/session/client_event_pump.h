#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "core/state/session_hooks.h"

namespace brelk::session {

// The session's one consumer of client events: applies each event under the state lock, saves the
// outbox and, when something changed and the main window exists, asks the update pump for a publish.
rt::Task<void> run_client_event_pump(state::Brelk brelk, rt::UnboundedReceiver<state::ClientEvent> events,
                                     std::shared_ptr<const state::SessionHost> host,
                                     std::shared_ptr<state::MessageHooks> messages);

// A media key text: standard base64 of exactly 32 bytes (white space around it ignored).
Result<std::array<std::uint8_t, 32>> decode_key32(std::string_view text);

// ["a","b"]: a call participant's identity.
std::string json_string_pair(const std::string& a, const std::string& b);

}  // namespace brelk::session
