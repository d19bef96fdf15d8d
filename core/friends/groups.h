#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/friends/friends_env.h"

// Group chats of at most 10 people.
namespace brelk::friends {

inline constexpr std::size_t kGroupLimit = 10;

// The createRoom body of a group with these invitees and an optional (already trimmed) name.
nlohmann::json group_room_request(const std::vector<std::string>& invite,
                                  const std::optional<std::string>& name);

// "no members" for none, "group is full" for more than 9 entries; each entry resolved in turn (the
// first failure ends it, nothing made); the own id and repeats dropped; "create group".
rt::Task<Result<std::string>> create_group(const FriendsEnv& env, std::vector<std::string> users,
                                           std::optional<std::string> name);
// Invites the user `who` names ("invite to group") while the group holds fewer than 10 members; answers
// the user id.
rt::Task<Result<std::string>> add_to_group(const FriendsEnv& env, std::string room_id, std::string who);
// Sets the trimmed name ("rename group").
rt::Task<Result<void>> rename_group(const FriendsEnv& env, std::string room_id, std::string name);
// Leaves ("leave group") and forgets the room.
rt::Task<Result<void>> leave_group(const FriendsEnv& env, std::string room_id);

}  // namespace brelk::friends
