/*
 * Renames channels and deletes channels and spaces by writing state events through
 * put_state_retrying. A deletion runs in a fixed order: write the marker, empty the child link in
 * the space, leave the room. Leaving comes last because a user who has left a room can no longer
 * write its state. The two check functions read only the local store, and of these delete_space
 * calls the owner check itself, while delete_channel relies on the homeserver to refuse.
 * ReportedDeletions is shared with the caller and is filled before the marker is sent.
 */
#include "core/servers/deletion.h"

#include "base/records/room_id.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/rooms/levels.h"
#include "core/rooms/server_state.h"
#include "core/state/app_state.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

const std::string kDeletedType = "org.zorv.brelk.deleted";

// The time is the clock's system time in milliseconds, taken once per call; delete_space builds
// one marker and reuses it so that its rooms carry the same `ts`.
json deletion_marker(rt::Clock& clock) {
  return json{{"deleted", true}, {"ts", state::now_ms(clock.system_now())}};
}

// The level the room's stored levels require for the deletion marker.
std::int64_t marker_level(rooms::LocalState& state, const std::string& room_id) {
  const auto levels = state.state_event(room_id, "m.room.power_levels", "");
  const json content = levels ? json_read::at(*levels, "content") : json();
  // An entry for the marker itself wins, then `state_default`, then 50. With no entry and a
  // `state_default` of 60 the result is 60; with no stored levels at all it is 50.
  const json& listed = json_read::at(content, "events", std::string_view(kDeletedType));
  return rooms::json_int_or(listed, rooms::json_int_or(json_read::at(content, "state_default"), 50));
}

// `env` can be a reference because the callers await the result at once, which keeps their own
// copy alive until the write ends.
rt::Task<Result<void>> put_marker(const ServerEnv& env, std::string room_id, json marker) {
  co_return co_await rooms::put_state_retrying(*env.client, env.clock, std::move(room_id), kDeletedType,
                                               kNoKey, std::move(marker));
}

// A state event cannot be taken back, only replaced. Empty content has no `via`, and a child event
// without `via` does not count as a link.
rt::Task<Result<void>> unlink(const ServerEnv& env, std::string space_id, std::string channel_id) {
  json empty = json::object();
  co_return co_await rooms::put_state_retrying(*env.client, env.clock, std::move(space_id), kSpaceChild,
                                               std::move(channel_id), std::move(empty));
}

// Leaving is best effort: a room the store does not know is skipped, and a failed leave is dropped
// because the marker is already written.
rt::Task<void> leave_if_known(matrix::Client& client, std::string room_id) {
  if (room_known(client, room_id)) {
    (void)co_await client.leave(std::move(room_id));
  }
}

// Child ids come from state keys in the space, which can hold arbitrary text, so whatever does not
// parse as a room id is removed before it is used in a request.
std::vector<std::string> room_ids_only(std::vector<std::string> ids) {
  std::erase_if(ids, [](const std::string& id) { return !records::RoomId::parse(id); });
  return ids;
}

}  // namespace

rt::Task<Result<void>> rename_channel(ServerEnv env, std::string channel_id, std::string name) {
  // The trimmed form is both what is tested for emptiness and what is stored, so a name of blanks
  // is refused before any request.
  const std::string trimmed(text::trim_white_space(name));
  if (trimmed.empty()) {
    co_return fail("empty name");
  }
  if (!room_known(*env.client, channel_id)) {
    co_return fail("unknown room " + channel_id);
  }
  json content = {{"name", trimmed}};
  auto renamed = co_await rooms::put_state_retrying(*env.client, env.clock, channel_id, kRoomName, kNoKey,
                                                    std::move(content));
  if (!renamed) {
    co_return fail(renamed.error().context("rename channel"));
  }
  co_return Result<void>();
}

Result<void> check_may_delete_channel(const matrix::Client& client, const std::string& channel_id) {
  auto state = local_state(client);
  if (!state || !state->membership(channel_id)) {
    return {};
  }
  const rooms::RoomLevels levels = rooms::load_room_levels(*state, channel_id);
  // A level equal to the required one is enough: with 50 required, 50 passes and 30 is refused.
  // The error carries the same context as a refused marker in delete_channel.
  if (levels.user_level(own_user_id(client)) < marker_level(*state, channel_id)) {
    return fail(Error("M_FORBIDDEN: your level does not allow deleting this channel")
                    .context("mark channel deleted"));
  }
  return {};
}

Result<void> check_space_owner(const matrix::Client& client, const std::string& space_id) {
  auto state = local_state(client);
  // Ownership cannot be shown for a space the store does not know, so here the unknown case is
  // refused, unlike in check_may_delete_channel.
  if (!state || !state->membership(space_id)) {
    return fail("unknown room " + space_id);
  }
  if (rooms::load_room_levels(*state, space_id).user_level(own_user_id(client)) < kOwnerLevel) {
    return fail("only the owner can delete the space");
  }
  return {};
}

rt::Task<Result<void>> delete_channel(ServerEnv env, ReportedDeletions& reported, std::string space_id,
                                      std::string channel_id) {
  // The entry goes in before the first await, so code that runs while the request is under way
  // already finds it. `added` remembers whether this call put it there; an entry from an earlier
  // call survives a failure.
  const bool added = reported.insert(channel_id);
  json marker = deletion_marker(env.clock);
  if (auto marked = co_await put_marker(env, channel_id, std::move(marker)); !marked) {
    if (added) {
      reported.erase(channel_id);
    }
    co_return fail(marked.error().context("mark channel deleted"));
  }
  // A failed unlink ends the call with the marker written, the channel still reported and the room
  // not left.
  if (auto unlinked = co_await unlink(env, std::move(space_id), channel_id); !unlinked) {
    co_return fail(unlinked.error().context("unlink channel"));
  }
  co_await leave_if_known(*env.client, std::move(channel_id));
  co_return Result<void>();
}

rt::Task<Result<void>> delete_space(ServerEnv env, ReportedDeletions& reported, std::string space_id) {
  if (auto owner = check_space_owner(*env.client, space_id); !owner) {
    co_return fail(owner.error());
  }
  const bool added = reported.insert(space_id);
  auto children = co_await rooms::fetch_space_children(*env.client, space_id);
  const auto channels = room_ids_only(children.value_or(std::vector<std::string>{}));
  const json marker = deletion_marker(env.clock);
  // One channel's refused marker does not stop the deletion; the remaining channels and the space
  // are still tried.
  for (const auto& channel : channels) {
    // The channels go with the server: their markers are this device's own doing too.
    reported.insert(channel);
    (void)co_await put_marker(env, channel, marker);
  }
  // The space's marker decides the outcome. If it is refused, nothing has been unlinked or left
  // yet.
  if (auto marked = co_await put_marker(env, space_id, marker); !marked) {
    if (added) {
      reported.erase(space_id);
    }
    co_return fail(marked.error().context("mark space deleted"));
  }
  // Unlinking writes to the space, so it has to happen while the user is still a member there.
  for (const auto& channel : channels) {
    (void)co_await unlink(env, space_id, channel);
    co_await leave_if_known(*env.client, channel);
  }
  if (auto left = co_await env.client->leave(space_id); !left) {
    co_return fail(left.error().context("leave space"));
  }
  co_return Result<void>();
}

}  // namespace brelk::servers
