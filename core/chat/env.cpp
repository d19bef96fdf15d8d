#include "core/chat/env.h"

#include "core/runtime/task.h"
#include "platform/matrix/client.h"
#include "platform/shell/app_handle.h"

namespace brelk::chat {

void spawn_task(const EnvPtr& env, rt::Task<void> task, std::string name) {
  if (env->spawn) {
    env->spawn(std::move(task), std::move(name));
    return;
  }
  rt::spawn(env->executor, std::move(task), std::move(name));
}

rt::Task<void> push_update(EnvPtr env) {
  if (env->hooks.push_update) {
    co_await env->hooks.push_update(env);
    co_return;
  }
  auto state = co_await env->brelk->lock();
  save_outbox(*state);
}

void emit_notice(const Env& env, std::string_view code, nlohmann::json args) {
  if (env.hooks.emit_notice) {
    env.hooks.emit_notice(code, std::move(args));
    return;
  }
  emit_event(env, "brelk://notice", {{"code", code}, {"args", std::move(args)}});
}

void emit_event(const Env& env, std::string_view event, const nlohmann::json& payload) {
  if (env.app != nullptr) {
    env.app->emit(event, payload);
  }
}

void update_unread_badge(const Env& env, state::AppState& state) {
  if (env.hooks.update_unread_badge) {
    env.hooks.update_unread_badge(state);
  }
}

bool main_window_shown(const Env& env) {
  if (env.hooks.main_window_shown) {
    return env.hooks.main_window_shown();
  }
  return env.app != nullptr && env.app->has_window("main");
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
