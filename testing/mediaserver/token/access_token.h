#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::mediaserver {

// What an access token lets its bearer do: join one room as one identity.
struct AccessGrant {
  std::string identity{};
  std::string name{};
  std::string room{};
  std::string metadata{};
  // The participant's attributes, given to everyone in the room with it.
  std::map<std::string, std::string> attributes{};
  bool room_join = true;
  bool can_publish = true;
  bool can_subscribe = true;
  bool can_publish_data = true;
  // May change its own name, metadata and attributes once in the room.
  bool can_update_own_metadata = false;
};

// An HS256 JWT in the media-room token format: "iss" is the API key, "sub" the identity, the grant
// under "video". Valid from `now` for `valid_for`.
std::string mint_access_token(std::string_view api_key, std::string_view api_secret, const AccessGrant& grant,
                              std::chrono::system_clock::time_point now, std::chrono::seconds valid_for);

// Checks the signature (constant-time), the algorithm, the issuer, "nbf"/"exp" against `now` (with a
// few seconds of leeway) and that the grant allows joining a named room.
Result<AccessGrant> verify_access_token(std::string_view token, std::string_view api_key,
                                        std::string_view api_secret,
                                        std::chrono::system_clock::time_point now);

}  // namespace brelk::mediaserver
