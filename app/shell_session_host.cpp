/*
 * Passes the session's requests to the shell through an atomic pointer that is null until
 * `attach`; before that, requests that need the shell do nothing or answer false. Window
 * operations are posted to the main thread. `main_window` posts a refresh and returns the stored
 * flags without waiting, so its answer may be one call old, while `has_main_window` suspends until
 * the posted work replies.
 */
#include "app/shell_session_host.h"

#include "app/shell/windows.h"
#include "base/log/log.h"
#include "base/runtime/channel.h"
#include "core/state/tray_refresh.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::notify";

}  // namespace

void ShellSessionHost::attach(shell::AppHandle& app) {
  main_window_->exists.store(app.has_window("main"));
  main_window_->shown.store(app.is_shown("main"));
  // Stored last, so a thread that sees the pointer also finds the window flags filled in.
  app_.store(&app);
}

void ShellSessionHost::emit(std::string_view event, const nlohmann::json& payload) {
  if (auto* app = app_.load()) {
    app->emit(event, payload);
  }
}

const ShellSessionHost::MainWindow& ShellSessionHost::main_window() {
  if (auto* app = app_.load()) {
    // The flags are captured as a shared pointer, so posted work can still write them after the
    // host is gone.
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

void ShellSessionHost::show_notification(const shell::Notification& notification) {
  auto* app = app_.load();
  if (app == nullptr) {
    LOG_WARN("notification: no application shell");
    return;
  }
  app->notify(notification);
}

void ShellSessionHost::update_unread_badge(state::AppState& state) {
  state::update_unread_badge(state);
}

void ShellSessionHost::refresh_tray(state::AppState& state) {
  state::refresh_tray(state);
}

void ShellSessionHost::emit_update(std::shared_ptr<const std::string> record) {
  if (auto* app = app_.load()) {
    app->emit_text(snapshot::kUpdateEvent, std::move(record));
  }
}

rt::Task<bool> ShellSessionHost::has_main_window() {
  auto* app = app_.load();
  if (app == nullptr) {
    co_return false;
  }
  auto [sender, receiver] = rt::oneshot<bool>();
  // The shared pointer keeps the lambda copyable around a sender that is moved in.
  app->post([app, answer = std::make_shared<rt::OneshotSender<bool>>(std::move(sender))] {
    answer->send(app->has_window("main"));
  });
  auto exists = co_await receiver.receive();
  // A receive that ends without a value counts as no window.
  co_return exists&&* exists;
}

}  // namespace brelk::app
