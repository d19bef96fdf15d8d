#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/friends/friends_env.h"
#include "core/rooms/people.h"

// The direct-message rooms as the commands read them from the local store.
namespace brelk::friends {

// The signed-in user's id ("" without one).
std::string own_id(const FriendsEnv& env);

// The user's membership of a room the store knows; none for an unknown one.
std::optional<std::string> own_membership(const FriendsEnv& env, const std::string& room_id);

// The other member of a direct room: the user `m.direct` lists it under, else the inviter of a pending
// invitation, else the first stored member (joined, invited or left) who is not the user.
std::optional<std::string> dm_partner(const FriendsEnv& env, const std::string& room_id);

// Every direct room (groups left out), one per partner as the friends view picks them.
std::vector<rooms::DmRoomEntry> dm_records(const FriendsEnv& env);

// The partner's membership as the homeserver has it now; none when it cannot be learned.
rt::Task<std::optional<std::string>> server_membership(const FriendsEnv& env, std::string room_id,
                                                       std::string user_id);

}  // namespace brelk::friends
