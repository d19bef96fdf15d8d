/*
 * Stands in for the shell in tests: requests are written to public fields, and questions are
 * answered from fields the test can set beforehand. Window actions go as short texts into `calls`,
 * which keeps their order across different methods, while events, tray, badges and notifications
 * have fields of their own. Creating, hiding and fronting windows also changes what has_window and
 * is_shown answer later. There is no event loop and no locking, so callbacks run on the caller's
 * thread.
 */
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/shell/app_handle.h"

namespace brelk::app {

// An application handle that records what is asked of it (tests).
class FakeAppHandle : public shell::AppHandle {
 public:
  // The task runs before post returns, so its effects can be checked straight after the call.
  void post(std::function<void()> task) override { task(); }
  // Delayed tasks are not run here and no time passes; a test takes the task from `delayed` and
  // calls it itself.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    delayed.emplace_back(delay, std::move(task));
  }
  // The event is recorded before its handlers run, in the order they were registered. Handlers
  // take text, so each gets the payload serialised.
  void emit(std::string_view event, const nlohmann::json& payload) override {
    emitted.emplace_back(std::string(event), payload);
    for (auto& [name, handler] : listeners) {
      if (name == event) {
        handler(payload.dump());
      }
    }
  }
  // Parses the text back so that `emitted` holds JSON whichever way an event was sent. The pointer
  // must not be null, and text that is not valid JSON throws.
  void emit_text(std::string_view event, std::shared_ptr<const std::string> payload) override {
    emit(event, nlohmann::json::parse(*payload));
  }
  // An event "ready" sent to "main" is recorded as "main:ready". Handlers in `listeners` are not
  // called.
  void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) override {
    emitted.emplace_back(std::string(label) + ":" + std::string(event), payload);
  }
  void listen(std::string event, std::function<void(const std::string&)> handler) override {
    listeners.emplace_back(std::move(event), std::move(handler));
  }
  bool has_window(std::string_view label) const override { return windows.contains(std::string(label)); }
  bool is_shown(std::string_view label) const override {
    return has_window(label) && !hidden.contains(std::string(label));
  }
  // `config.visible` is not looked at: the new window counts as shown unless its label is already
  // in `hidden`.
  Result<void> create_window(const shell::WindowConfig& config) override {
    windows[config.label] = {};
    calls.push_back("create " + config.label);
    return {};
  }
  // With `fail_create` set, neither the window nor the call is recorded. create_window is not
  // affected by the flag.
  Result<void> create_main_window() override {
    if (fail_create) {
      return fail("no display");
    }
    windows["main"] = {};
    calls.push_back("create main");
    return {};
  }
  // Clears the hidden mark but creates nothing, so is_shown stays false for a label without a
  // window.
  void bring_to_front(std::string_view label) override {
    hidden.erase(std::string(label));
    calls.push_back("front " + std::string(label));
  }
  // Only logs the request; the label stays in `windows`, so has_window still answers true.
  void close_window(std::string_view label) override { calls.push_back("close " + std::string(label)); }
  void restore_window_state(std::string_view label) override {
    calls.push_back("restore " + std::string(label));
  }
  void hide_window(std::string_view label) override {
    hidden.insert(std::string(label));
    calls.push_back("hide " + std::string(label));
  }
  void save_window_states() override { calls.push_back("save states"); }
  std::optional<shell::MonitorInfo> monitor_of(std::string_view) override { return monitor; }
  Result<void> set_min_size(std::string_view, shell::Size size) override {
    min_size = size;
    return {};
  }
  std::optional<bool> is_maximized(std::string_view) override { return maximized; }
  std::optional<shell::Size> outer_size(std::string_view) override { return outer; }
  // Kept apart from `outer`, so outer_size goes on answering what the test set.
  Result<void> set_size(std::string_view, shell::Size size) override {
    new_size = size;
    return {};
  }
  Result<void> center(std::string_view label) override {
    calls.push_back("center " + std::string(label));
    return {};
  }
  void grant_media_permission(std::string_view label) override {
    calls.push_back("media " + std::string(label));
  }
  // The attempt is logged even when `register_result` holds a failure.
  Result<void> register_deep_link_schemes() override {
    calls.push_back("register schemes");
    return register_result;
  }
  std::vector<std::string> start_links() const override { return links; }
  Result<void> create_tray(const shell::TraySpec& spec,
                           std::function<void(const std::string&)> on_menu) override {
    tray = spec;
    tray_menu = std::move(on_menu);
    return {};
  }
  // Without an earlier create_tray the menu is dropped, and has_tray stays false.
  void set_tray_menu(const std::vector<shell::TrayItem>& menu) override {
    if (tray) {
      tray->menu = menu;
    }
  }
  void set_tray_tooltip(const std::string& tooltip) override {
    if (tray) {
      tray->tooltip = tooltip;
    }
  }
  bool has_tray() const override { return tray.has_value(); }
  void set_tray_icon(std::span<const std::uint8_t> png) override {
    tray_icons.emplace_back(png.begin(), png.end());
  }
  // Keeps only whether there was an image: an empty span for "main" is recorded as ("main",
  // false), a cleared badge.
  void set_taskbar_badge(std::string_view label, std::span<const std::uint8_t> png) override {
    badges.emplace_back(std::string(label), !png.empty());
  }
  void notify(const shell::Notification& notification) override { notifications.push_back(notification); }
  void on_notification_click(std::function<void(const nlohmann::json&)> handler) override {
    notification_click = std::move(handler);
  }
  void request_exit() override { ++exit_requests; }
  // The program keeps running after this call, and a later call overwrites the code.
  void exit(int code) override { exit_code = code; }
  std::optional<std::filesystem::path> config_dir() const override { return config; }

  struct Window {};
  std::map<std::string, Window> windows;
  std::set<std::string> hidden;  // by hide_window, until bring_to_front
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, nlohmann::json>> emitted;
  std::vector<std::pair<std::string, std::function<void(const std::string&)>>> listeners;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
  std::optional<shell::MonitorInfo> monitor;
  // Starts as a known "no", unlike the empty optionals around it; reset it to test a window whose
  // state cannot be told.
  std::optional<bool> maximized = false;
  std::optional<shell::Size> outer;
  std::optional<shell::Size> min_size;
  std::optional<shell::Size> new_size;
  Result<void> register_result;
  std::vector<std::string> links;
  std::optional<int> exit_code;
  std::optional<std::filesystem::path> config;
  bool fail_create = false;
  int exit_requests = 0;
  std::optional<shell::TraySpec> tray;
  std::function<void(const std::string&)> tray_menu;
  std::vector<shell::Notification> notifications;
  std::vector<std::vector<std::uint8_t>> tray_icons;
  std::vector<std::pair<std::string, bool>> badges;  // label, shown
  std::function<void(const nlohmann::json&)> notification_click;
};

}  // namespace brelk::app
