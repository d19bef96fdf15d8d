#include <variant>

#include "base/records/room_id.h"
#include "core/people/tasks/task_bodies.h"
#include "core/rooms/space_info.h"
#include "core/rooms/store_state.h"
#include "platform/matrix/sync_context.h"

namespace brelk::people {
namespace {

using nlohmann::json;

// "space_deleted" or "channel_deleted" once per room that now carries a deletion marker.
void announce_deletion(PeopleTaskDeps& deps, matrix::Client& client, const std::string& room) {
  auto sync = client.sync_context();
  if (!sync || !records::RoomId::parse(room)) {
    return;
  }
  rooms::StoreState state(sync->stores().state());
  if (!rooms::room_is_deleted(state, room)) {
    return;
  }
  const bool first =
      deps.people.update([&](PeopleState& s) { return s.announced_deletions.insert(room).second; });
  if (!first) {
    return;
  }
  auto name_event = state.state_event(room, "m.room.name", "");
  const json& name = name_event ? (*name_event)["content"]["name"] : json();
  state::emit_notice(deps.shell, rooms::room_is_space(state, room) ? "space_deleted" : "channel_deleted",
                     {{"room", room}, {"name", name.is_string() ? name : json(room)}});
}

rt::Task<void> refresh_later(PeopleTaskDeps deps) {
  co_await deps.clock.sleep_for(kDmRefreshDelay);
  deps.publisher.request();
}

void room_changed(PeopleTaskDeps& deps, const std::weak_ptr<state::SessionTasks>& session,
                  std::shared_ptr<matrix::Client> client, const std::string& room) {
  const std::uint64_t now = state::now_ms(deps.clock.system_now());
  const bool refresh = deps.people.update([&](PeopleState& s) {
    if (s.last_dm_refresh + kDmRefreshEveryMs >= now) {
      return false;
    }
    s.last_dm_refresh = now;
    return true;
  });
  if (refresh) {
    if (auto tasks = session.lock()) {
      tasks->spawn(refresh_later(deps), "people refresh");
    }
  }
  if (client) {
    announce_deletion(deps, *client, room);
  }
}

void call_changed(PeopleTaskDeps& deps, const std::string& me, const session::CallEvent& call) {
  if (call.sender == me || call.call_id.empty()) {
    return;  // the own device's call actions are the call command's
  }
  const std::uint64_t now = state::now_ms(deps.clock.system_now());
  deps.people.update([&](PeopleState& s) {
    if (call.action == "ring") {
      if (!s.handled_calls.contains(call.call_id) && !s.call) {
        s.call = CallRecord{.room = call.room,
                            .peer = call.sender,
                            .call_id = call.call_id,
                            .since = call.ts != 0 ? call.ts : now,
                            .incoming = true,
                            .video = call.video};
      }
    } else if (s.call && s.call->call_id == call.call_id) {
      s.call.reset();  // answered elsewhere, declined or ended by the other side
    }
  });
}

}  // namespace

rt::Task<void> run_people_events(PeopleTaskDeps deps, state::Brelk brelk,
                                 rt::UnboundedReceiver<session::PeopleEvent> events,
                                 std::weak_ptr<state::SessionTasks> tasks) {
  while (auto event = co_await events.receive()) {
    std::shared_ptr<matrix::Client> client;
    {
      auto locked = co_await brelk->lock();
      client = locked->client;
    }
    const std::string me = client ? client->user_id().value_or("") : std::string();
    if (std::holds_alternative<session::PresenceChanged>(*event)) {
      deps.people.update([](PeopleState& s) { s.presence_known = true; });
    } else if (const auto* room = std::get_if<session::RoomChanged>(&*event)) {
      room_changed(deps, tasks, client, room->room);
    } else if (const auto* call = std::get_if<session::CallEvent>(&*event)) {
      call_changed(deps, me, *call);
    }
    deps.publisher.request();
  }
}

}  // namespace brelk::people
