/*
 * Lists a server's joined channel rooms and, after a server join, sees to it that its channels are
 * joined. Both paths fetch the space's children from the homeserver, drop ids that do not parse,
 * and compare the rest with the memberships in the local store. The joining task polls first and
 * sends joins of its own only if the wait runs out.
 */
#include "core/rooms/server_rooms.h"

#include "base/log/log.h"
#include "base/records/room_id.h"
#include "base/runtime/task.h"
#include "core/rooms/server_state.h"
#include "platform/matrix/sync_context.h"

namespace brelk::rooms {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::rooms";

// An unknown room has no membership and so is not present.
bool present(const std::optional<std::string>& membership) {
  return membership == "join" || membership == "invite";
}

std::vector<std::string> usable_ids(std::vector<std::string> children) {
  std::erase_if(children, [](const std::string& id) { return !records::RoomId::parse(id); });
  return children;
}

// The user's membership of the server now ends the task once it has been seen joined.
class ServerWatch {
 public:
  explicit ServerWatch(std::string space_id) : space_id_(std::move(space_id)) {}
  bool user_gone(StoreState& state) {
    const bool joined = state.membership(space_id_) == "join";
    // Right after the join the store may not show it yet. Without this memory that gap would look
    // like the user having left.
    seen_joined_ = seen_joined_ || joined;
    return seen_joined_ && !joined;
  }

 private:
  std::string space_id_;
  bool seen_joined_ = false;
};

}  // namespace

Result<void> require_room(StoreState& state, const std::string& room_id) {
  if (!state.membership(room_id)) {
    return fail("unknown room " + room_id);
  }
  return {};
}

rt::Task<Result<std::vector<std::string>>> space_channel_rooms(matrix::Client& client, std::string space_id) {
  auto sync = client.sync_context();
  if (!sync) {
    co_return fail("unknown room " + space_id);
  }
  StoreState state(sync->stores().state());
  if (auto known = require_room(state, space_id); !known) {
    co_return fail(known.error());
  }
  std::vector<std::string> rooms;
  auto children = co_await fetch_space_children(client, space_id);
  for (const std::string& child : usable_ids(children.value_or(std::vector<std::string>{}))) {
    if (state.membership(child) == "join") {
      rooms.push_back(child);
    }
  }
  // Moved from last, since the fetch above still needs the id.
  rooms.push_back(std::move(space_id));
  co_return rooms;
}

// The client and the id are held by value, so they live as long as the suspended task. The clock
// is only referenced and must outlive it.
rt::Task<void> join_space_channels_task(std::shared_ptr<matrix::Client> client, rt::Clock& clock,
                                        std::string space_id) {
  auto sync = client->sync_context();
  if (!sync) {
    co_return;
  }
  StoreState state(sync->stores().state());
  ServerWatch server(space_id);
  for (int attempt = 0; attempt < kChannelWaitAttempts; ++attempt) {
    co_await clock.sleep_for(kChannelWaitStep);
    auto children = co_await fetch_space_children(*client, space_id);
    if (!children || server.user_gone(state)) {
      co_return;
    }
    const auto ids = usable_ids(std::move(*children));
    // Invited counts here, so the task can end with channels still unjoined. An empty list passes
    // as well and ends the task on the first round.
    if (std::ranges::all_of(ids, [&](const std::string& id) { return present(state.membership(id)); })) {
      co_return;
    }
  }
  auto children = co_await fetch_space_children(*client, space_id);
  if (!children) {
    co_return;
  }
  for (const std::string& id : usable_ids(std::move(*children))) {
    // Asked again before each join, because the user can leave while the previous one is awaited.
    if (server.user_gone(state)) {
      co_return;
    }
    if (state.membership(id) == "join") {
      continue;
    }
    // A failed join is only logged, so one closed channel does not keep the user out of the rest.
    if (auto joined = co_await client->join(id); !joined) {
      LOG_DEBUG("open channel {}: {}", id, joined.error().chain_text());
    }
  }
}

void JoinedRoomTasks::spawn_joined_room_task(std::shared_ptr<matrix::Client> client, std::string space_id) {
  tasks_.spawn(executor_, join_space_channels_task(std::move(client), clock_, std::move(space_id)),
               "join-space-channels");
}

}  // namespace brelk::rooms
