#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "base/runtime/clock.h"
#include "core/session/handlers.h"
#include "platform/matrix/sync_context.h"

namespace brelk::session {

// The waits before each new attempt to decrypt a message that arrived undecryptable.
inline constexpr std::array<std::chrono::seconds, 5> kDecryptRetryWaits{
    std::chrono::seconds(3), std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::seconds(120),
    std::chrono::seconds(600)};

// True when an encrypted event's clear relation marks it as a call's media key.
bool is_call_key_relation(const nlohmann::json& content);

// Fetches the message again on the retry schedule; sends it once it decrypts, and once a final
// `Undecryptable` when its key is missing.
rt::Task<void> run_decrypt_retry_task(std::shared_ptr<matrix::Client> client, std::string room,
                                      std::string event_id, ClientEventSender events, rt::Clock& clock);

// Reports rooms whose timeline came with a gap; ends when the broadcast closes.
rt::Task<void> run_room_activity_task(matrix::RoomUpdateReceiver updates, ClientEventSender events,
                                      rt::Clock& clock);

}  // namespace brelk::session
