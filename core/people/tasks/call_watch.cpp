#include "base/records/room_id.h"
#include "core/people/tasks/task_bodies.h"
#include "core/rooms/people.h"
#include "core/rooms/space_info.h"
#include "core/rooms/store_state.h"
#include "platform/matrix/sync_context.h"

namespace brelk::people {
namespace {

using nlohmann::json;

struct WatchView {
  std::shared_ptr<matrix::Client> client;
  std::optional<std::string> voice_room;
  std::map<std::string, nlohmann::json> profiles;
};

rt::Task<WatchView> look(state::Brelk& brelk) {
  auto locked = co_await brelk->lock();
  WatchView view{locked->client, locked->voice_room, {}};
  if (view.client) {
    for (const auto& [user, profile] : locked->profiles) {
      view.profiles[user] = state::user_profile_json(profile);
    }
  }
  co_return view;
}

void expire_call(PeopleTaskDeps& deps, const WatchView& view) {
  const std::uint64_t now = state::now_ms(deps.clock.system_now());
  auto expired = deps.people.update([&](PeopleState& s) -> std::optional<CallRecord> {
    if (!s.call || s.call->since + kUnansweredCallMs >= now) {
      return std::nullopt;
    }
    return std::exchange(s.call, std::nullopt);
  });
  if (expired && !expired->incoming) {
    state::emit_notice(
        deps.shell, "call_no_answer",
        {{"room", expired->room}, {"name", rooms::cached_display_name(view.profiles, expired->peer)}});
  }
}

// Whether a moderator muted the signed-in user in the current voice room.
bool muted_by_moderator(const WatchView& view) {
  auto sync = view.client->sync_context();
  const auto me = view.client->user_id();
  if (!sync || !me || !view.voice_room || !records::RoomId::parse(*view.voice_room)) {
    return false;
  }
  rooms::StoreState state(sync->stores().state());
  return rooms::voice_muted_users(state, *view.voice_room).contains(*me);
}

void follow_server_mute(PeopleTaskDeps& deps, const WatchView& view) {
  const bool muted = muted_by_moderator(view);
  enum class Change { none, on, off };
  const Change change = deps.people.update([&](PeopleState& s) {
    if (muted && s.server_muted_room != view.voice_room) {
      s.server_muted_room = view.voice_room;
      return Change::on;
    }
    if (!muted && s.server_muted_room) {
      s.server_muted_room.reset();
      return Change::off;
    }
    return Change::none;
  });
  if (change == Change::on) {
    state::emit_notice(deps.shell, "server_muted", {{"by", "moderator"}});
  } else if (change == Change::off) {
    state::emit_notice(deps.shell, "server_unmuted", json::object());
  }
  if (change != Change::none) {
    deps.publisher.request();
  }
}

}  // namespace

rt::Task<void> run_call_watch(PeopleTaskDeps deps, state::Brelk brelk) {
  for (;;) {
    co_await deps.clock.sleep_for(kCallWatchCycle);
    const WatchView view = co_await look(brelk);
    if (!view.client) {
      co_return;
    }
    const bool had_call = deps.people.copy().call.has_value();
    expire_call(deps, view);
    if (had_call && !deps.people.copy().call) {
      deps.publisher.request();
    }
    follow_server_mute(deps, view);
  }
}

}  // namespace brelk::people
