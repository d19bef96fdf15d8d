#pragma once

#include <atomic>

#include "app/shell/startup_flags.h"
#include "core/state/session_hooks.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// The session's way to the running shell: events, the update, notices, the badge and the tray. The
// shell exists only once it runs; until `attach` everything meant for it is dropped (the outbox is
// still saved).
class ShellSessionHost final : public state::SessionHost {
 public:
  // The set-up step, on the main thread.
  void attach(shell::AppHandle& app, std::shared_ptr<StartupFlags> flags);
  // Null before the shell runs.
  shell::AppHandle* app() const { return app_.load(); }

  void emit(std::string_view event, const nlohmann::json& payload) override;
  // The main thread's last answer, asked again on every call: window operations belong to the main
  // thread, and this is called from the runtime with the state lock held.
  bool main_window_exists() override;
  // Likewise: the main window is visible and not minimized (hidden to the tray counts as not shown).
  bool main_window_shown();
  // Brings the main window to the front from any thread, building it again when it was closed.
  void focus_main_window();
  rt::Task<void> push_update(state::Brelk brelk) override;
  void update_unread_badge(state::AppState& state) override;
  void refresh_tray(state::AppState& state) override;
  rt::Task<std::string> recovery_state_text(std::shared_ptr<matrix::Client> client) override;
  std::optional<std::filesystem::path> status_file_path() override;
  state::UserProfile user_stub(const std::string& user_id) override;

 private:
  std::atomic<shell::AppHandle*> app_ = nullptr;
  struct MainWindow {
    std::atomic<bool> exists = false;
    std::atomic<bool> shown = false;
  };
  // Asks the main thread for the main window's state; answers what it said last time.
  const MainWindow& main_window();

  std::shared_ptr<StartupFlags> flags_;  // set with app_, before it
  std::shared_ptr<MainWindow> main_window_ = std::make_shared<MainWindow>();
};

}  // namespace brelk::app
