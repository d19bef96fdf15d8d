#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/matrix/store/state_store.h"

namespace brelk::matrix::store {

// What the stores know of one room, read without the network.
struct RoomInfo {
  std::string room_id;
  std::string membership;
  std::optional<std::string> name;
  std::optional<std::string> topic;
  std::optional<std::string> avatar_url;
  std::optional<std::string> canonical_alias;
  std::optional<std::string> room_type;  // "m.space" for spaces
  std::optional<std::string> join_rule;
  std::string room_version = "1";
  std::vector<std::string> creators;
  bool encrypted = false;
  std::size_t joined_members = 0;
  std::size_t invited_members = 0;
  std::vector<std::string> heroes;
  std::int64_t notification_count = 0;
  std::int64_t highlight_count = 0;
  json tags = json::object();  // tag -> {"order": ...}
  bool marked_unread = false;
  std::optional<std::string> inviter;      // who invited us, for invites
  std::optional<std::string> direct_user;  // set when the invite said is_direct
};

// Reads a room's record and state (full or, for invites and knocks, stripped).
Result<std::optional<RoomInfo>> room_info(StateStore& store, const std::string& room_id,
                                          const std::string& own_user_id);

// The room is listed for the own user in m.direct (the account data maps users to their direct rooms).
bool marked_direct(StateStore& store, const std::string& room_id);

// The name shown for a room: its name, its alias, its heroes' names ("Ann", "Ann and Bob",
// "Ann, Bob and 3 others"), or "Empty Room" / "Empty Room (was Ann)" once everyone else is gone.
Result<std::string> display_name(StateStore& store, const RoomInfo& info, const std::string& own_user_id);

}  // namespace brelk::matrix::store
