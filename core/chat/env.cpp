#include "core/chat/env.h"

#include "core/runtime/task.h"
#include "platform/matrix/client.h"
#include "platform/shell/app_handle.h"

namespace brelk::chat {

EnvPtr for_session(const EnvPtr& env, const state::AppState& state) {
  if (!state.session_tasks || state.session_tasks == env->tasks) {
    return env;
  }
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
  if (env->host) {
    co_await env->host->push_update(env->brelk);
  }
  auto state = co_await env->brelk->lock();
  save_outbox(*state);
}

void emit_notice(const Env& env, std::string_view code, nlohmann::json args) {
  if (env.host) {
    env.host->emit_notice(code, args);
    return;
  }
  emit_event(env, "brelk://notice", {{"code", code}, {"args", std::move(args)}});
}

void emit_event(const Env& env, std::string_view event, const nlohmann::json& payload) {
  if (env.app != nullptr) {
    env.app->emit(event, payload);
  } else if (env.host) {
    env.host->emit(event, payload);
  }
}

void update_unread_badge(const Env& env, state::AppState& state) {
  if (env.host) {
    env.host->update_unread_badge(state);
  }
}

bool main_window_shown(const Env& env) {
  if (env.hooks.main_window_shown) {
    return env.hooks.main_window_shown();
  }
  return env.host && env.host->main_window_exists();
}

bool main_window_exists(const Env& env) {
  return env.host && env.host->main_window_exists();
}

state::UserProfile user_stub(const Env& env, const std::string& user_id) {
  return env.host ? env.host->user_stub(user_id) : state::UserProfile{.id = user_id};
}

std::shared_ptr<RoomDirectory> room_directory(const Env& env, state::AppState& state) {
  return env.hooks.rooms ? env.hooks.rooms(state) : nullptr;
}

void save_outbox(state::AppState& state) {
  if (!state.client) {
    return;
  }
  auto session = state.client->session();
  if (!session) {
    return;
  }
  state.outbox_files->save(session->user_id, session->device_id, state.outbox);
}

std::string own_user_id(const state::AppState& state) {
  if (!state.client) {
    return {};
  }
  return state.client->user_id().value_or("");
}

}  // namespace brelk::chat
