#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"

namespace brelk::shell {

// A window as the shell builds it (sizes in logical pixels).
struct WindowConfig {
  std::string label;
  std::string url;  // path on the front-end origin, with its query: "/index.html?popout=1"
  std::string title;
  double width = 800;
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  bool center = true;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool resizable = true;
  bool focus = true;
};

struct MonitorInfo {
  double width = 0;   // physical pixels
  double height = 0;  // physical pixels
  double scale = 1;
};

// One entry of the tray menu.
struct TrayItem {
  enum class Kind { normal, check, separator };
  std::string id;
  std::string label;
  Kind kind = Kind::normal;
  bool checked = false;
  bool enabled = true;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<std::uint8_t> png;  // the icon
  std::vector<TrayItem> menu;
};

// A desktop notification; `extra` comes back to the click handler.
struct Notification {
  std::string id;
  std::string title;
  std::string body;
  nlohmann::json extra = nlohmann::json::object();
};

struct Size {
  double width = 0;
  double height = 0;
};

// What the program's own code may ask of the running application shell. No GTK type crosses
// this interface; the GTK shell implements it and tests use a fake.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Runs `task` on the main thread (the window event loop). Callable from any thread.
  virtual void post(std::function<void()> task) = 0;

  // Runs `task` on the main thread after the delay. Callable from any thread.
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  // Delivers an event to the page of every window (and to the back-end listeners), or to the page
  // of the window with that label. Callable from any thread; delivery happens on the main thread.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
  // `emit` of a payload already written as JSON text (valid UTF-8), shared: a record of megabytes reaches
  // the windows without a copy.
  virtual void emit_text(std::string_view event, std::shared_ptr<const std::string> payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) = 0;
  // A back-end listener of events emitted by `emit` (payload as JSON text). Main thread.
  virtual void listen(std::string event, std::function<void(const std::string& payload)> handler) = 0;

  // Window operations; main thread only.
  virtual bool has_window(std::string_view label) const = 0;
  virtual Result<void> create_window(const WindowConfig& config) = 0;
  // Builds the main window again from its configuration (after it was closed).
  virtual Result<void> create_main_window() = 0;
  // The window is on screen: visible and not minimized.
  virtual bool is_shown(std::string_view label) const = 0;
  // Shows, un-minimizes and focuses the window.
  virtual void bring_to_front(std::string_view label) = 0;
  virtual void close_window(std::string_view label) = 0;
  // Applies the saved size, position and maximized state (the window-state file), if any.
  virtual void restore_window_state(std::string_view label) = 0;
  // Hides the window without closing it; `bring_to_front` shows it again.
  virtual void hide_window(std::string_view label) = 0;
  // Writes the size, position and maximized state of the windows to the window-state file now;
  // failures are logged.
  virtual void save_window_states() = 0;

  virtual std::optional<MonitorInfo> monitor_of(std::string_view label) = 0;
  virtual Result<void> set_min_size(std::string_view label, Size logical) = 0;
  virtual std::optional<bool> is_maximized(std::string_view label) = 0;
  virtual std::optional<Size> outer_size(std::string_view label) = 0;  // physical pixels
  virtual Result<void> set_size(std::string_view label, Size logical) = 0;
  virtual Result<void> center(std::string_view label) = 0;

  // Lets the window's page use microphone and camera when it is a page of our own origin.
  virtual void grant_media_permission(std::string_view label) = 0;

  // Registers the configured link schemes with the desktop for the current user.
  virtual Result<void> register_deep_link_schemes() = 0;
  // The links of the configured schemes the program was started with.
  virtual std::vector<std::string> start_links() const = 0;

  // The tray icon with its menu; `on_menu` gets the id of a chosen item. Fails when the desktop
  // has no tray, or BRELK_NO_TRAY is set.
  virtual Result<void> create_tray(const TraySpec& spec,
                                   std::function<void(const std::string& item)> on_menu) = 0;
  virtual void set_tray_menu(const std::vector<TrayItem>& menu) = 0;
  virtual void set_tray_tooltip(const std::string& tooltip) = 0;
  virtual bool has_tray() const = 0;
  // Replaces the tray icon's image (PNG bytes).
  virtual void set_tray_icon(std::span<const std::uint8_t> png) { (void)png; }

  // The small mark over the window's taskbar button (PNG bytes); empty removes it. Main thread.
  virtual void set_taskbar_badge(std::string_view label, std::span<const std::uint8_t> png) {
    (void)label;
    (void)png;
  }

  // Shows a desktop notification (replacing one with the same id).
  virtual void notify(const Notification& notification) = 0;
  // Called on the main thread with the notification's extra data when the user activates one.
  virtual void on_notification_click(std::function<void(const nlohmann::json& extra)> handler) = 0;

  // Asks, when no window is left, for the code-less end of the event loop, which the exit rules
  // may prevent.
  virtual void request_exit() = 0;

  // Asks the event loop to end with this code (never prevented).
  virtual void exit(int code) = 0;

  // The application's configuration folder ($XDG_CONFIG_HOME/org.zorv.brelk), if it resolves.
  virtual std::optional<std::filesystem::path> config_dir() const = 0;
};

}  // namespace brelk::shell
