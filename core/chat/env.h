#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/runtime/clock.h"
#include "base/runtime/executor.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

namespace brelk::chat {

using json = nlohmann::json;

// What the session's stores know of its rooms, read without the network (state lock may be held).
class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;
  virtual bool knows_room(const std::string& room_id) = 0;
  // The name the UI shows; nullopt while it cannot be computed.
  virtual std::optional<std::string> display_name(const std::string& room_id) = 0;
  // The room has direct-chat targets (m.direct).
  virtual bool is_direct(const std::string& room_id) = 0;
  // The room's marked-unread flag as the last sync left it.
  virtual bool marked_unread(const std::string& room_id) = 0;
  // The user's membership ("join", "invite", ...); none for a room the stores do not know.
  virtual std::optional<std::string> membership(const std::string& room_id) = 0;
  // The room carries the user's tag (m.favourite, m.lowpriority) as the last sync left it.
  virtual bool has_tag(const std::string& room_id, const std::string& tag) = 0;
  // The whole state event as the stores hold it; none when they hold no such event.
  virtual std::optional<json> state_event(const std::string& room_id, const std::string& type,
                                          const std::string& state_key) = 0;
  // The room's creators (create event's sender and additional creators) when its version lets them
  // outrank every power level; empty otherwise.
  virtual std::vector<std::string> outranking_creators(const std::string& room_id) = 0;
};

// The rooms of the signed-in session, as far as its stores know them.
class RoomSource {
 public:
  virtual ~RoomSource() = default;
  // Null while no session is known (lock held).
  virtual std::shared_ptr<RoomDirectory> rooms(state::AppState& state) = 0;
};

// Message work that belongs to neighbouring subsystems.
class MessageNeighbours {
 public:
  virtual ~MessageNeighbours() = default;
  // HTML for a text that uses markdown, nullopt for plain text.
  virtual std::optional<std::string> markdown_to_html(const std::string& text) = 0;
  // Clears the room's marked-unread flag on the server in the background (lock held).
  virtual void spawn_clear_marked_unread(state::AppState& state, const std::string& room) = 0;
};

// Where the message tasks run and what they reach: the state, the runtime, the clock, the session's host,
// its rooms and the neighbouring subsystems.
struct Env {
  Env(state::Brelk brelk, rt::Executor executor, rt::Clock& clock,
      std::shared_ptr<const state::SessionHost> host, std::shared_ptr<RoomSource> rooms,
      std::shared_ptr<MessageNeighbours> neighbours);

  state::Brelk brelk;
  rt::Executor executor;
  rt::Clock* clock;
  // The session's tasks, which end with it; detached tasks on `executor` outside a session.
  std::shared_ptr<state::SessionTasks> tasks;
  std::shared_ptr<const state::SessionHost> host;
  std::shared_ptr<RoomSource> rooms;
  std::shared_ptr<MessageNeighbours> neighbours;
};
using EnvPtr = std::shared_ptr<const Env>;

// A copy bound to the session of the locked state: its tasks (lock held).
EnvPtr for_session(const EnvPtr& env, const state::AppState& state);

void spawn_task(const EnvPtr& env, rt::Task<void> task, std::string name);
// The one publisher: snapshot, `brelk://update` and the outbox file.
rt::Task<void> push_update(EnvPtr env);
// Where notices and events to the page go.
state::ShellOutlet& shell_outlet(const Env& env);
void update_unread_badge(const Env& env, state::AppState& state);
bool main_window_shown(const Env& env);
bool main_window_exists(const Env& env);
std::shared_ptr<RoomDirectory> room_directory(const Env& env, state::AppState& state);

// The signed-in user's id, empty when nobody is signed in.
std::string own_user_id(const state::AppState& state);

}  // namespace brelk::chat
