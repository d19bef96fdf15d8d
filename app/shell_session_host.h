#pragma once

#include <atomic>

#include "core/state/session_hooks.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// The session's way to the running shell: events, the update, notices, the badge and the tray. The
// shell exists only once it runs; until `attach` everything meant for it is dropped (the outbox is
// still saved).
class ShellSessionHost final : public state::SessionHost {
 public:
  // The set-up step, on the main thread.
  void attach(shell::AppHandle& app);
  // Null before the shell runs.
  shell::AppHandle* app() const { return app_.load(); }

  void emit(std::string_view event, const nlohmann::json& payload) override;
  // The main thread's last answer, asked again on every call: window operations belong to the main
  // thread, and this is called from the runtime with the state lock held.
  bool main_window_exists() override;
  rt::Task<void> push_update(state::Brelk brelk) override;
  void emit_notice(std::string_view code, const nlohmann::json& args) override;
  void update_unread_badge(state::AppState& state) override;
  void refresh_tray(state::AppState& state) override;
  rt::Task<std::string> recovery_state_text(std::shared_ptr<matrix::Client> client) override;
  nlohmann::json user_stub_json(const std::string& user_id) override;

 private:
  std::atomic<shell::AppHandle*> app_ = nullptr;
  std::shared_ptr<std::atomic<bool>> main_window_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace brelk::app
