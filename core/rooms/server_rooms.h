#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "base/runtime/executor.h"
#include "base/runtime/task.h"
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

// After a server join: waits up to 20 s for its channels to show up joined or invited, then joins every
// channel not joined yet (unknown, only invited, left, knocked or banned), one by one. Ends early when the
// server's state cannot be fetched, and when the user has left the server meanwhile: a server the user
// left does not pull them back into its channels.
rt::Task<void> join_space_channels_task(std::shared_ptr<matrix::Client> client, rt::Clock& clock,
                                        std::string space_id);

// The channel joining that follows every server join, each server's on a task of its own that nobody
// waits for; the tasks still running end with this.
class JoinedRoomTasks {
 public:
  JoinedRoomTasks(rt::Executor executor, rt::Clock& clock) : executor_(std::move(executor)), clock_(clock) {}

  // Starts `join_space_channels_task` for a server just joined and returns at once.
  void spawn_joined_room_task(std::shared_ptr<matrix::Client> client, std::string space_id);

  // Completes when every task started so far has ended.
  rt::Task<void> join_all() { return tasks_.join_all(); }

 private:
  rt::Executor executor_;
  rt::Clock& clock_;
  rt::TaskSet tasks_;
};

}  // namespace brelk::rooms
