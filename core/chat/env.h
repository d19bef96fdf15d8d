#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/clock.h"
#include "core/runtime/executor.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

namespace brelk::shell {
class AppHandle;
}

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
};

struct Env;
using EnvPtr = std::shared_ptr<const Env>;

// What the message code needs beyond the session host. An empty hook takes the fallback named beside it.
struct Hooks {
  // The main window exists, is visible and is not minimized. Fallback: the host's main_window_exists.
  std::function<bool()> main_window_shown;
  // Brings the main window to the front (any thread). Fallback: the shell's bring_to_front("main").
  std::function<void()> focus_main_window;
  // Clears the room's marked-unread flag on the server in the background (lock held). Fallback: nothing.
  std::function<void(state::AppState&, const std::string& room)> spawn_clear_marked_unread;
  // HTML for a text that uses markdown, nullopt for plain text. Fallback: always plain.
  std::function<std::optional<std::string>(const std::string&)> markdown_to_html;
  // The signed-in session's rooms (lock held); null while none is known. Fallback: none.
  std::function<std::shared_ptr<RoomDirectory>(state::AppState&)> rooms;
  // Forgets the room's older-history position after the cache dropped its oldest messages (lock held).
  // Fallback: the paging members of the state.
  std::function<void(state::AppState&, const std::string& room)> reset_room_paging;
};

// Where the message tasks run and what they reach: the shell, the state, the runtime and the clock.
struct Env {
  shell::AppHandle* app = nullptr;
  state::Brelk brelk;
  rt::Executor executor;
  rt::Clock* clock = &rt::real_clock();
  // The session's tasks, which end with it. Fallback: detached tasks on `executor`.
  std::shared_ptr<state::SessionTasks> tasks;
  // The snapshot, notices, badge and tray. Fallback: a host that leaves them out.
  std::shared_ptr<state::SessionHost> host;
  Hooks hooks;
};

// A copy bound to the session of the locked state: its tasks (lock held).
EnvPtr for_session(const EnvPtr& env, const state::AppState& state);

// The calls below apply the fallbacks.
void spawn_task(const EnvPtr& env, rt::Task<void> task, std::string name);
// The host's update, then the outbox file, so nothing queued is lost whatever the host does.
rt::Task<void> push_update(EnvPtr env);
void emit_notice(const Env& env, std::string_view code, nlohmann::json args);
void emit_event(const Env& env, std::string_view event, const nlohmann::json& payload);
void update_unread_badge(const Env& env, state::AppState& state);
bool main_window_shown(const Env& env);
bool main_window_exists(const Env& env);
state::UserProfile user_stub(const Env& env, const std::string& user_id);
std::shared_ptr<RoomDirectory> room_directory(const Env& env, state::AppState& state);

// Writes the signed-in account's outbox file when it changed (lock held).
void save_outbox(state::AppState& state);

// The signed-in user's id, empty when nobody is signed in.
std::string own_user_id(const state::AppState& state);

}  // namespace brelk::chat
