#pragma once

#include <memory>
#include <string>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

// What a command that talks to the homeserver copies out of the state: the client, the rooms its stores
// know, and the environment bound to its session.
struct SignedIn {
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<RoomDirectory> rooms;
  EnvPtr env;
};

// Takes the lock only to copy; "not logged in" without a client.
rt::Task<Result<SignedIn>> signed_in(EnvPtr env);

// The checks of a command about one room, in their order: a client, a room id that parses, a room the
// directory knows ("unknown room <id>" in the page's words).
rt::Task<Result<SignedIn>> signed_in_room(EnvPtr env, const std::string& room);

// "unknown room <id>" unless the directory knows the room.
Result<void> known_room(const std::shared_ptr<RoomDirectory>& rooms, const std::string& room);

// The room id when it parses, else the parser's text.
Result<std::string> parsed_room_id(const std::string& text);

}  // namespace brelk::chat
