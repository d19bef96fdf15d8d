#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

// Posts one of the program's own message-like events with the caller's content, unaltered (encrypted in an
// encrypted room). Fails with "unknown room <id>" before any request, or the context "send custom".
rt::Task<Result<void>> send_custom_event(std::shared_ptr<matrix::Client> client,
                                         std::shared_ptr<RoomDirectory> rooms, std::string room,
                                         std::string type, nlohmann::json content);

}  // namespace brelk::chat
