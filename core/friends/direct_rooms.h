#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "base/runtime/async_mutex.h"
#include "base/runtime/executor.h"
#include "platform/matrix/client.h"

// The account's `m.direct` map (user id -> direct room ids), always read from and written back whole to
// the homeserver.
namespace brelk::friends {

// Adds `room_id` under `user_id`; true when the map changed. A value that is not an array is left as it is.
bool add_direct_room(nlohmann::json& map, const std::string& user_id, const std::string& room_id);
// Removes `room_id` from every list and drops lists that are empty or not arrays; true when the room was
// listed.
bool remove_direct_room(nlohmann::json& map, const std::string& room_id);

// The server's copy; an absent, unparsable or non-object copy is none.
rt::Task<Result<std::optional<nlohmann::json>>> fetch_direct_map(matrix::Client& client);

// Each read-modify-write of the map by this process runs alone: the homeserver has no compare-and-set for
// account data, so two overlapping ones would lose one change.
class DirectRooms {
 public:
  // Fails when the map cannot be fetched (nothing written) or stored ("m.direct").
  rt::Task<Result<void>> add(matrix::Client& client, std::string user_id, std::string room_id);
  // Silent: every failure leaves the map as it was.
  rt::Task<void> remove(matrix::Client& client, std::string room_id);

 private:
  rt::AsyncMutex<int> lock_{0};
};

}  // namespace brelk::friends
