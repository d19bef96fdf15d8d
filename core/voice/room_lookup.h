#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/rooms/local_state.h"

namespace brelk::matrix {
class Client;
}

// What the voice code reads of a room from the client's local store, never asking the homeserver.
namespace brelk::voice {

// Whether the client knows the room as one it has joined.
bool knows_joined_room(matrix::Client& client, const std::string& room_id);

// A stored state event of the room; none when the client has no store or lacks the event.
rooms::StateEvent stored_state_event(matrix::Client& client, const std::string& room_id,
                                     const std::string& type, const std::string& state_key);

// Whether the room's stored state turns encryption on; true when the client has no store to tell, so
// nothing goes unencrypted on a guess.
bool stored_room_encrypted(matrix::Client& client, const std::string& room_id);

}  // namespace brelk::voice
