#include "app/shell_session_host.h"

#include "app/shell/windows.h"
#include "app/states/ui_events.h"
#include "core/account/session/key_recovery.h"
#include "core/chat/env.h"
#include "core/snapshot/user_stub.h"
#include "core/state/app_files.h"
#include "core/state/tray_refresh.h"

namespace brelk::app {

void ShellSessionHost::attach(shell::AppHandle& app, std::shared_ptr<StartupFlags> flags) {
  main_window_->exists.store(app.has_window("main"));
  main_window_->shown.store(app.is_shown("main"));
  flags_ = std::move(flags);
  app_.store(&app);
}

void ShellSessionHost::emit(std::string_view event, const nlohmann::json& payload) {
  if (auto* app = app_.load()) {
    app->emit(event, payload);
  }
}

const ShellSessionHost::MainWindow& ShellSessionHost::main_window() {
  if (auto* app = app_.load()) {
    app->post([app, known = main_window_] {
      known->exists.store(app->has_window("main"));
      known->shown.store(app->is_shown("main"));
    });
  }
  return *main_window_;
}

bool ShellSessionHost::main_window_exists() {
  return main_window().exists.load();
}

bool ShellSessionHost::main_window_shown() {
  return main_window().shown.load();
}

void ShellSessionHost::focus_main_window() {
  if (auto* app = app_.load()) {
    app->post([app, flags = flags_] { app::focus_main_window(*app, *flags); });
  }
}

rt::Task<void> ShellSessionHost::push_update(state::Brelk brelk) {
  if (auto* app = app_.load()) {
    co_await app::push_update(*app, std::move(brelk));
    co_return;
  }
  auto state = co_await brelk->lock();
  chat::save_outbox(*state);
}

void ShellSessionHost::update_unread_badge(state::AppState& state) {
  state::update_unread_badge(state);
}

void ShellSessionHost::refresh_tray(state::AppState& state) {
  state::refresh_tray(state);
}

rt::Task<std::string> ShellSessionHost::recovery_state_text(std::shared_ptr<matrix::Client> client) {
  co_return co_await account::recovery_state_text(matrix::device_encryption(client));
}

std::optional<std::filesystem::path> ShellSessionHost::status_file_path() {
  return state::status_file_path();
}

state::UserProfile ShellSessionHost::user_stub(const std::string& user_id) {
  return snapshot::user_stub(user_id);
}

}  // namespace brelk::app
