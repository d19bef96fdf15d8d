/*
 * Shows the main window or builds it again, with a shared flag that lets the saved geometry be
 * applied once for each window built.
 */
#include "app/shell/windows.h"

#include "base/log/log.h"

namespace brelk::app {
namespace {
constexpr std::string_view kLogTarget = "zorv_brelk::windows";
}

void bring_window_to_front(shell::AppHandle& app, StartupFlags& flags, std::string_view label) {
  if (label == "main" && !flags.main_state_restored.exchange(true)) {
    app.restore_window_state(label);
  }
  app.bring_to_front(label);
}

void focus_main_window(shell::AppHandle& app, StartupFlags& flags) {
  if (!app.has_window("main")) {
    if (auto built = app.create_main_window(); !built) {
      LOG_WARN("reopen window: {}", built.error().message());
      return;
    }
    // Cleared only after a successful build, so the call below restores the geometry of the new
    // window.
    flags.main_state_restored = false;
  }
  bring_window_to_front(app, flags, "main");
}

}  // namespace brelk::app
