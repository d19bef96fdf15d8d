#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "base/runtime/executor.h"
#include "core/rooms/store_state.h"
#include "platform/matrix/client.h"

// What every server and channel operation shares: the signed-in client with its clock, the local store,
// the power-level edit pattern and the plain invitation.
namespace brelk::servers {

inline constexpr std::int64_t kModeratorLevel = 50;
inline constexpr std::int64_t kOwnerLevel = 100;

// The signed-in client and the clock its waits run on.
struct ServerEnv {
  std::shared_ptr<matrix::Client> client;
  rt::Clock& clock;
};

// The signed-in user's id ("" when the client has none) and the server name after its first ":".
std::string own_user_id(const matrix::Client& client);
std::string server_name_of(std::string_view user_id);

// The client's local store; none before its stores are attached.
std::optional<rooms::StoreState> local_state(const matrix::Client& client);
// The room is known to the local store, whatever the membership.
bool room_known(const matrix::Client& client, const std::string& room_id);

// Matrix user ids: "@", a non-empty local part, ":", a server name; at most 255 bytes, no NUL or blank.
bool is_user_id(std::string_view text);

// Users whose stored membership is join or invite, in the store's order.
std::vector<std::string> present_members(rooms::LocalState& state, const std::string& room_id);

// The homeserver's m.room.power_levels content of a room (a whole event unwrapped, none as {}).
rt::Task<Result<nlohmann::json>> fetch_levels(matrix::Client& client, std::string room_id);
// Drops the room's creators from `users` where creators outrank every level.
void apply_creator_rule(rooms::LocalState& state, const std::string& room_id, nlohmann::json& content);
// The users that rule drops from the room's `users`: its creators where they outrank every level, else none.
std::vector<std::string> creators_outside_levels(rooms::LocalState& state, const std::string& room_id);
// Drops `users` from the content's `users` map, when it has one.
void drop_level_users(nlohmann::json& content, const std::vector<std::string>& users);
// Sends the edited levels when they differ from those fetched.
rt::Task<Result<void>> write_levels_if_changed(const ServerEnv& env, std::string room_id,
                                               const nlohmann::json& fetched, nlohmann::json edited);
// The same, for levels the creator rule was already applied to: reads nothing of the local store.
rt::Task<Result<void>> put_levels_if_changed(const ServerEnv& env, std::string room_id,
                                             const nlohmann::json& fetched, nlohmann::json edited);
// Gives one event type a level in the homeserver's levels of a room, writing them only when that changes
// them; answers whether they were written.
rt::Task<Result<bool>> set_event_level(const ServerEnv& env, std::string room_id, std::string event_type,
                                       std::int64_t level);

// Edits one room's levels in place; given the room id.
using LevelsEdit = std::function<void(const std::string& room_id, nlohmann::json& content)>;
// Edits the homeserver's levels of each room in order, writing only those that changed; a room's failure
// is logged and passed over, except the space's, which is returned.
rt::Task<Result<void>> edit_levels_across(const ServerEnv& env, const std::vector<std::string>& rooms_list,
                                          const std::string& space_id, LevelsEdit edit);

// Event types and keys the server code names, as objects: g++ 12 miscompiles literals and braced
// temporaries inside a co_await, so callers name every argument they pass.
inline const std::string kNoKey;
inline const std::string kPowerLevels = "m.room.power_levels";
inline const std::string kSpaceChild = "m.space.child";
inline const std::string kRoomName = "m.room.name";
inline const std::string kRoomTopic = "m.room.topic";
inline const std::string kMemberType = "m.room.member";

// Invites a user to a room.
rt::Task<Result<void>> invite_to_room(matrix::Client& client, std::string room_id, std::string user_id);

}  // namespace brelk::servers
