/*
 * Builds the environment that chat tasks share and wraps the calls they make on its host, rooms
 * and runtime. for_session ties an environment to the session in the locked state, and spawn_task
 * then starts work among that session's tasks, or detached on the executor when there are none.
 */
#include "core/chat/env.h"

#include "base/runtime/task.h"
#include "platform/matrix/client.h"

namespace brelk::chat {

Env::Env(state::Brelk brelk, rt::Executor executor, rt::Clock& clock,
         std::shared_ptr<const state::SessionHost> host, std::shared_ptr<RoomSource> rooms,
         std::shared_ptr<MessageNeighbours> neighbours)
    : brelk(std::move(brelk)),
      executor(std::move(executor)),
      clock(&clock),
      host(std::move(host)),
      rooms(std::move(rooms)),
      neighbours(std::move(neighbours)) {}

EnvPtr for_session(const EnvPtr& env, const state::AppState& state) {
  if (!state.session_tasks || state.session_tasks == env->tasks) {
    return env;
  }
  // Env is shared as const, so binding copies it; other holders keep their tasks, while host and
  // rooms stay shared.
  auto bound = std::make_shared<Env>(*env);
  bound->tasks = state.session_tasks;
  return bound;
}

void spawn_task(const EnvPtr& env, rt::Task<void> task, std::string name) {
  if (env->tasks) {
    env->tasks->spawn(std::move(task), std::move(name));
    return;
  }
  rt::spawn(env->executor, std::move(task), std::move(name));
}

rt::Task<void> push_update(EnvPtr env) {
  co_await env->host->publisher.publish();
}

state::ShellOutlet& shell_outlet(const Env& env) {
  return env.host->shell;
}

void update_unread_badge(const Env& env, state::AppState& state) {
  env.host->shell.update_unread_badge(state);
}

bool main_window_shown(const Env& env) {
  return env.host->shell.main_window_shown();
}

bool main_window_exists(const Env& env) {
  return env.host->shell.main_window_exists();
}

std::shared_ptr<RoomDirectory> room_directory(const Env& env, state::AppState& state) {
  return env.rooms->rooms(state);
}

std::string own_user_id(const state::AppState& state) {
  if (!state.client) {
    return {};
  }
  // Also empty when the client has no user id.
  return state.client->user_id().value_or("");
}

}  // namespace brelk::chat
