#pragma once

#include <functional>
#include <memory>

#include "app/states/tray_actions.h"
#include "core/state/app_state.h"
#include "platform/shell/app_handle.h"

// The state's tray and taskbar badge drawn by the application shell.
namespace brelk::app {

// Draws on the main thread whatever look the state asks for.
class ShellTray final : public state::TrayView {
 public:
  ShellTray(shell::AppHandle& app, std::function<bool()> autostart_exists)
      : app_(app), autostart_exists_(std::move(autostart_exists)) {}
  void draw(const state::TrayLook& look) override;

 private:
  shell::AppHandle& app_;
  std::function<bool()> autostart_exists_;
};

// The mark on the main window's taskbar button, when that window exists.
class ShellBadge final : public state::TaskbarBadge {
 public:
  explicit ShellBadge(shell::AppHandle& app) : app_(app) {}
  void show(bool mentioned) override;

 private:
  shell::AppHandle& app_;
};

// Creates the tray once during set-up, with the first menu of a signed-out user in the language and
// with the do-not-disturb mark of the saved preferences, and stores it with those preferences in the
// state (the main thread waits for the lock). Without a tray the program runs on: BRELK_NO_TRAY set
// (to any value) or a failure to create it is logged, and nothing is stored.
void setup_tray(shell::AppHandle& app, state::Brelk brelk, rt::Executor executor,
                std::shared_ptr<const TrayActions> actions);

// Whether start with the system is on, for the menu's check mark.
std::function<bool()> autostart_mark(std::shared_ptr<autostart::Store> store);

}  // namespace brelk::app
