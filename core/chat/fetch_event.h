#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/error/error.h"
#include "base/runtime/executor.h"

namespace brelk::matrix {
class Client;
}

namespace brelk::chat {

// One event of a room from the homeserver: the clear event when it was encrypted and the keys are at
// hand (without its "encryption_info"), the encrypted event as received when they are not, the plain event
// otherwise. Fails with the client library's error.
rt::Task<Result<nlohmann::json>> fetch_room_event(std::shared_ptr<matrix::Client> client, std::string room,
                                                  std::string event_id);

}  // namespace brelk::chat
