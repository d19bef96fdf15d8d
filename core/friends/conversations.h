#pragma once

#include <string>

#include "core/friends/friends_env.h"

// Opening a conversation: with a known person, by a typed name, with oneself (the notes room).
namespace brelk::friends {

// The best one-to-one room with `who`, mended when the partner left or only an invitation waits; refuses
// while a friend request between the two is open; else a new room of kind "chat".
rt::Task<Result<std::string>> open_dm(const FriendsEnv& env, std::string who);

// A direct room by `m.direct` with the person `who` names: the first joined, else the first invitation
// ("accept dm"), else a new plain direct room without a kind ("create dm").
rt::Task<Result<std::string>> direct_message(const FriendsEnv& env, std::string who);

// The createRoom body of the notes room.
nlohmann::json notes_room_request();
// The joined notes room (one the user made and is alone in), else a new one ("create saved").
rt::Task<Result<std::string>> notes_room(const FriendsEnv& env);

struct UserLookup {
  std::string id;
  std::string name;
};
// The user id a typed name stands for and the profile's display name (else the id's local part).
rt::Task<Result<UserLookup>> look_up_user(const FriendsEnv& env, std::string who);

}  // namespace brelk::friends
