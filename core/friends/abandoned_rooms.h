#pragma once

#include <string>
#include <vector>

#include "core/friends/friends_env.h"

namespace brelk::friends {

// Gives up the friend rooms whose partner left without ever writing a marker: out of `m.direct`, left and
// forgotten. A partner whose membership the local store cannot tell is asked of the homeserver first;
// only a "leave" it confirms gives a room up. Answers the rooms given up; never fails.
rt::Task<std::vector<std::string>> give_up_abandoned_rooms(const FriendsEnv& env);

}  // namespace brelk::friends
