#pragma once

#include <string>

#include "core/friends/friends_env.h"

// Friend requests: sent (or answered by sending one back), accepted, declined, cancelled, and friendships
// ended. Each works on the direct room's markers and memberships; the view derives the rest.
namespace brelk::friends {

struct FriendAdded {
  std::string user_id;
  std::string room_id;
};

// Finds the direct room with the user `who` names, or makes a friend room, and sets the user's marker.
rt::Task<Result<FriendAdded>> add_friend(const FriendsEnv& env, std::string who);
// Takes an offered room up ("join dm" / "join group") and, for a friend request, sets the marker.
rt::Task<Result<void>> accept_friend(const FriendsEnv& env, std::string room_id);
// Leaves and forgets an invitation ("decline"); in a joined room sets the marker false.
rt::Task<Result<void>> decline_friend(const FriendsEnv& env, std::string room_id);
// Withdraws an outgoing request: marker false, the pending invitation taken back, the room out of
// `m.direct`, left ("leave dm") and forgotten.
rt::Task<Result<void>> cancel_friend(const FriendsEnv& env, std::string room_id);
// Ends a friendship with `user_id` (exactly as given), keeping the room: the user's marker false.
rt::Task<Result<void>> remove_friend(const FriendsEnv& env, std::string user_id);

}  // namespace brelk::friends
