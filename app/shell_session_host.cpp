#include "app/shell_session_host.h"

#include "app/states/ui_events.h"
#include "core/account/session/key_recovery.h"
#include "core/chat/env.h"
#include "core/snapshot/user_stub.h"
#include "core/state/tray_refresh.h"

namespace brelk::app {

void ShellSessionHost::attach(shell::AppHandle& app) {
  main_window_->store(app.has_window("main"));
  app_.store(&app);
}

void ShellSessionHost::emit(std::string_view event, const nlohmann::json& payload) {
  if (auto* app = app_.load()) {
    app->emit(event, payload);
  }
}

bool ShellSessionHost::main_window_exists() {
  auto* app = app_.load();
  if (app == nullptr) {
    return false;
  }
  app->post([app, known = main_window_] { known->store(app->has_window("main")); });
  return main_window_->load();
}

rt::Task<void> ShellSessionHost::push_update(state::Brelk brelk) {
  if (auto* app = app_.load()) {
    co_await app::push_update(*app, std::move(brelk));
    co_return;
  }
  auto state = co_await brelk->lock();
  chat::save_outbox(*state);
}

void ShellSessionHost::emit_notice(std::string_view code, const nlohmann::json& args) {
  if (auto* app = app_.load()) {
    app::emit_notice(*app, code, args);
  }
}

void ShellSessionHost::update_unread_badge(state::AppState& state) {
  state::update_unread_badge(state);
}

void ShellSessionHost::refresh_tray(state::AppState& state) {
  state::refresh_tray(state);
}

rt::Task<std::string> ShellSessionHost::recovery_state_text(std::shared_ptr<matrix::Client> client) {
  co_return co_await account::recovery_state_text(account::device_encryption(client));
}

nlohmann::json ShellSessionHost::user_stub_json(const std::string& user_id) {
  return snapshot::user_stub_json(user_id);
}

}  // namespace brelk::app
