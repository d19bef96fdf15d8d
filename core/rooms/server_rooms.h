#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "base/runtime/executor.h"
#include "core/rooms/store_state.h"
#include "platform/matrix/client.h"

// The rooms of a server as server-wide actions and the joining after a server join see them.
namespace brelk::rooms {

inline constexpr int kChannelWaitAttempts = 20;
inline constexpr std::chrono::seconds kChannelWaitStep{1};

// The room the store knows by that id, whatever the membership; "unknown room " + id otherwise.
Result<void> require_room(StoreState& state, const std::string& room_id);

// The space's joined channels, in the homeserver's order, then the space itself. The children request
// failing counts as no children; ids that are not room ids, rooms the store does not know and rooms not
// joined are left out.
rt::Task<Result<std::vector<std::string>>> space_channel_rooms(matrix::Client& client, std::string space_id);

// After a server join: waits up to 20 s for its channels to show up joined or invited, then joins those
// still missing (and those only invited to), one by one. Ends early when the server's state cannot be
// fetched or the user is no longer in the server; never joins a channel the user left.
rt::Task<void> join_space_channels_task(std::shared_ptr<matrix::Client> client, rt::Clock& clock,
                                        std::string space_id);
// Starts that task on its own; nobody waits for it.
void spawn_joined_room_task(rt::Executor executor, std::shared_ptr<matrix::Client> client, rt::Clock& clock,
                            std::string space_id);

}  // namespace brelk::rooms
