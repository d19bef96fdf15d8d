#pragma once

// What the commands of friends, direct messages and groups answer.

#include <string>
#include <string_view>
#include <tuple>

#include "base/records/record.h"

namespace brelk::commands {

// The friend request sent (or answered): whom it went to and the direct room it settled on.
struct FriendAdded {
  std::string user_id;
  std::string room_id;

  static constexpr std::string_view record_name = "FriendAdded";
  static constexpr auto fields() {
    return std::tuple{records::required("userId", &FriendAdded::user_id),
                      records::required("roomId", &FriendAdded::room_id)};
  }
};

// The user a typed name stands for, with the name to show.
struct UserLookup {
  std::string id;
  std::string name;

  static constexpr std::string_view record_name = "UserLookup";
  static constexpr auto fields() {
    return std::tuple{records::required("id", &UserLookup::id), records::required("name", &UserLookup::name)};
  }
};

}  // namespace brelk::commands
