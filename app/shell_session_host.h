#pragma once

#include <atomic>
#include <memory>

#include "app/shell/startup_flags.h"
#include "core/snapshot/publish.h"
#include "core/state/session_hooks.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// The program's way to the running shell: events, updates, notifications, the badge and the tray. The
// shell exists only once it runs; until `attach` everything meant for it is dropped.
class ShellSessionHost final : public state::ShellOutlet, public snapshot::UpdateSink {
 public:
  explicit ShellSessionHost(std::shared_ptr<StartupFlags> flags) : flags_(std::move(flags)) {}

  // The set-up step, on the main thread.
  void attach(shell::AppHandle& app);

  void emit(std::string_view event, const nlohmann::json& payload) override;
  // The main thread's last answer, asked again on every call: window operations belong to the main
  // thread, and this is called from the runtime with the state lock held.
  bool main_window_exists() override;
  // Likewise: the main window is visible and not minimized (hidden to the tray counts as not shown).
  bool main_window_shown() override;
  void focus_main_window() override;
  void show_notification(const shell::Notification& notification) override;
  void update_unread_badge(state::AppState& state) override;
  void refresh_tray(state::AppState& state) override;

  void emit_update(std::shared_ptr<const std::string> record) override;
  // Asks the main thread and waits for its answer; false before the shell runs.
  rt::Task<bool> has_main_window() override;

 private:
  struct MainWindow {
    std::atomic<bool> exists = false;
    std::atomic<bool> shown = false;
  };
  // Asks the main thread for the main window's state; answers what it said last time.
  const MainWindow& main_window();

  std::shared_ptr<StartupFlags> flags_;
  std::atomic<shell::AppHandle*> app_ = nullptr;
  std::shared_ptr<MainWindow> main_window_ = std::make_shared<MainWindow>();
};

}  // namespace brelk::app
