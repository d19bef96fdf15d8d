/*
 * Stands in for the shell in tests, with no display or event loop behind it. Window calls and
 * events are written to lists that a test reads afterwards, while posted tasks wait until the test
 * runs them against its own clock. Calls for features that these tests do not follow return fixed
 * answers or do nothing.
 */
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/shell/app_handle.h"

namespace brelk::app::testing_support {

// An application handle that records what is asked of it. Posted tasks wait in a queue until the test
// runs them; delayed ones remember their delay.
class FakeApp : public shell::AppHandle {
 public:
  // Labels of the windows that exist; the main one is there from the start. The transparent
  // comparison allows lookups by string_view without making a string.
  std::set<std::string, std::less<>> windows{"main"};
  // Window and exit calls in the order they came, as a verb and its subject, such as "close main".
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, nlohmann::json>> events;  // "label event" or "* event"
  // Each posted task with its delay and the (test's) time it falls due.
  struct Posted {
    std::chrono::milliseconds delay;
    std::function<void()> task;
    std::chrono::milliseconds due;
  };
  std::vector<Posted> posted;
  // Moved by the test alone: running tasks does not advance it, so work posted from a task is
  // timed from the same moment.
  std::chrono::milliseconds now{0};  // the test's clock, for due times
  // Makes create_window fail; create_main_window does not look at it.
  bool fail_create = false;

  // Runs every waiting task, due or not.
  void run_posted() { run_due(std::chrono::milliseconds::max()); }

  // Runs the tasks due by `until` (also ones they post that are due by then).
  void run_due(std::chrono::milliseconds until) {
    while (true) {
      // Takes the first match in posting order, not the earliest due time. With tasks due at 50
      // and then at 0, a run until 100 starts with the one due at 50. The search begins again
      // after each task, so work it posts is seen too. With the clock at 0, a task that posts
      // itself again with a delay of 50 would keep a run until 100 going forever.
      auto it = std::find_if(posted.begin(), posted.end(), [&](const Posted& p) { return p.due <= until; });
      if (it == posted.end())
        return;
      auto task = std::move(it->task);
      // Removed before it runs, because the task may post more, which can move the vector's
      // elements and make the iterator invalid.
      posted.erase(it);
      task();
    }
  }

  void post(std::function<void()> task) override {
    posted.push_back({std::chrono::milliseconds(0), std::move(task), now});
  }
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    // With the clock at 200 and a delay of 300 the task falls due at 500.
    posted.push_back({delay, std::move(task), now + delay});
  }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    events.emplace_back(fmt::format("* {}", event), payload);
  }
  void emit_text(std::string_view event, std::shared_ptr<const std::string> payload) override {
    // Recorded in the same form as emit, so a test cannot tell the two apart. The text must be
    // valid JSON, or parse throws.
    emit(event, nlohmann::json::parse(*payload));
  }
  void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) override {
    events.emplace_back(fmt::format("{} {}", label, event), payload);
  }
  void listen(std::string, std::function<void(const std::string&)>) override {}
  bool has_window(std::string_view label) const override { return windows.contains(label); }
  // Existing counts as shown: hide_window records its call but leaves the window in the set.
  bool is_shown(std::string_view label) const override { return has_window(label); }
  Result<void> create_window(const shell::WindowConfig& config) override {
    // Recorded before the failure check, so a failed attempt is visible in the calls while the
    // window set stays unchanged.
    calls.push_back("create " + config.label);
    if (fail_create)
      return fail("no display");
    windows.insert(config.label);
    last_config = config;
    return {};
  }
  Result<void> create_main_window() override {
    // Leaves no entry in the calls, unlike create_window.
    windows.insert("main");
    return {};
  }
  void bring_to_front(std::string_view label) override { calls.push_back(fmt::format("front {}", label)); }
  void close_window(std::string_view label) override {
    // Recorded even for a label that does not exist, where the erase changes nothing.
    calls.push_back(fmt::format("close {}", label));
    windows.erase(std::string(label));
  }
  void restore_window_state(std::string_view label) override {
    calls.push_back(fmt::format("restore {}", label));
  }
  void hide_window(std::string_view label) override { calls.push_back(fmt::format("hide {}", label)); }
  void save_window_states() override { calls.push_back("save states"); }
  std::optional<shell::MonitorInfo> monitor_of(std::string_view) override { return std::nullopt; }
  Result<void> set_min_size(std::string_view, shell::Size) override { return {}; }
  std::optional<bool> is_maximized(std::string_view) override { return false; }
  std::optional<shell::Size> outer_size(std::string_view) override { return std::nullopt; }
  Result<void> set_size(std::string_view, shell::Size) override { return {}; }
  Result<void> center(std::string_view) override { return {}; }
  void grant_media_permission(std::string_view) override {}
  Result<void> register_deep_link_schemes() override { return {}; }
  std::vector<std::string> start_links() const override { return {}; }
  Result<void> create_tray(const shell::TraySpec&, std::function<void(const std::string&)>) override {
    // Agrees with has_tray below, which always answers false.
    return fail("no tray");
  }
  void set_tray_menu(const std::vector<shell::TrayItem>&) override {}
  void set_tray_tooltip(const std::string&) override {}
  bool has_tray() const override { return false; }
  void notify(const shell::Notification&) override {}
  void on_notification_click(std::function<void(const nlohmann::json&)>) override {}
  void request_exit() override { calls.push_back("request_exit"); }
  // Returns to the caller, so code after an exit call still runs in a test.
  void exit(int code) override { calls.push_back(fmt::format("exit {}", code)); }
  std::optional<std::filesystem::path> config_dir() const override { return std::nullopt; }

  // The configuration of the last window that was created successfully; a failed attempt does not
  // replace it.
  shell::WindowConfig last_config;
};

}  // namespace brelk::app::testing_support
