#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/friends/friends_env.h"

// Bringing direct rooms into being, taking the user into them and writing the user's friend marker.
namespace brelk::friends {

// The createRoom body of an encrypted direct room of `kind` with `partner`, optionally carrying the
// user's friend marker (written at `now_ms`) from the first moment.
nlohmann::json dm_room_request(const std::string& me, const std::string& partner, const std::string& kind,
                               bool with_marker, std::uint64_t now_ms);

// Creates the room ("create dm") and lists it under the partner in `m.direct` (that step's failure is
// dropped). Gives the new room's id.
rt::Task<Result<std::string>> create_dm_room(const FriendsEnv& env, std::string partner, std::string kind,
                                             bool with_marker);

// Writes the user's own marker with `is_friend` and the current time.
rt::Task<Result<void>> set_friend_marker(const FriendsEnv& env, std::string room_id, bool is_friend);

// Joins a direct room or group the user was invited to ("join dm" / "join group") and lists a direct room
// in `m.direct`. The user's marker turns true for an invitation of kind "friend", and in a room already
// joined whose partner's marker says true (the user answering that request); an invitation's own state
// is the inviter's to choose, so a partner marker in it proves no request.
rt::Task<Result<void>> accept_dm_invite(const FriendsEnv& env, std::string room_id);

}  // namespace brelk::friends
