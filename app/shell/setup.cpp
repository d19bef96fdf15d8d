#include "app/shell/setup.h"

#include <charconv>

#include "app/shell/second_instance.h"
#include "base/env/env.h"
#include "base/fs/known_folders.h"
#include "base/log/log.h"
#include "platform/shell/text.h"
#include "platform/shell/window_state.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "zorv_brelk::setup";

}  // namespace

std::optional<std::uint64_t> parse_close_after(std::string_view value) {
  if (value.starts_with('+')) {
    value.remove_prefix(1);
  }
  if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t seconds = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (error != std::errc() || end != value.data() + value.size()) {
    return std::nullopt;
  }
  return seconds;
}

void apply_first_start_sizing(shell::AppHandle& app) {
  auto dir = app.config_dir();
  if (dir && shell::has_window_state(*dir / std::string(shell::kWindowStateFile), "main")) {
    return;  // the saved geometry is applied when the window first comes to the front
  }
  auto monitor = app.monitor_of("main");
  if (!monitor || monitor->scale <= 0) {
    return;
  }
  shell::Size bound{0.96 * monitor->width / monitor->scale, 0.90 * monitor->height / monitor->scale};
  (void)app.set_min_size("main", {std::min(940.0, bound.width), std::min(560.0, bound.height)});
  if (app.is_maximized("main").value_or(false)) {
    return;
  }
  auto outer = app.outer_size("main");
  if (!outer) {
    return;
  }
  shell::Size current{outer->width / monitor->scale, outer->height / monitor->scale};
  if (current.width > bound.width || current.height > bound.height) {
    (void)app.set_size("main",
                       {std::min(current.width, bound.width), std::min(current.height, bound.height)});
    (void)app.center("main");
  }
}

void start_timed_close(shell::AppHandle& app, std::uint64_t seconds) {
  auto delay = std::chrono::seconds(std::min<std::uint64_t>(seconds, 10'000'000));
  app.post_after(std::chrono::duration_cast<std::chrono::milliseconds>(delay), [&app] {
    LOG_INFO("setup: timed close of the main window");
    app.close_window("main");
  });
}

void setup_app(shell::AppHandle& app, LabArgs lab, const std::vector<std::string>& args, SetupSteps& steps) {
  auto step = [](std::string_view name) { LOG_INFO("setup: {}", name); };
  step("watch_route_detour");
  steps.watch_route_detour(app);
  if (auto data = fs::app_data_dir()) {
    step("load_audio_state");
    steps.load_audio_state(*data);
  }
  if (auto registered = app.register_deep_link_schemes(); !registered) {
    LOG_WARN("deep link: {}", registered.error().message());
  }
  if (auto links = app.start_links(); !links.empty()) {
    step("handle_join_link");
    steps.handle_join_link(app, links.front());
  }
  // Later links: a second start hands its link over, or the desktop opens one.
  listen_for_deep_links(app, [&steps](shell::AppHandle& shell, std::string link) {
    steps.handle_join_link(shell, std::move(link));
  });
  if (app.has_window("main")) {
    apply_first_start_sizing(app);
  }
  if (auto room = env::get("BRELK_OPEN_ROOM"); room && shell::is_valid_utf8(*room)) {
    step("store_open_room");
    steps.store_open_room(*room);
  }
  if (app.has_window("main")) {
    app.grant_media_permission("main");
  }
  step("show_splash");
  steps.show_splash(app, !has_lab_argument(args));
  step("register_notification_click");
  steps.register_notification_click(app);
  step("load_prefs");
  steps.load_prefs(app);
  step("setup_tray");
  steps.setup_tray(app);
  step("start_update_pump");
  steps.start_update_pump(app);
  // Begun now, the restore runs while the web engine starts; the lab signs in for itself.
  if (app.has_window("main") && !lab.lab_login) {
    step("begin_restore");
    steps.begin_restore(app);
  }
  if (auto value = env::get("BRELK_TEST_CLOSE_AFTER"); value && shell::is_valid_utf8(*value)) {
    if (auto seconds = parse_close_after(*value)) {
      start_timed_close(app, *seconds);
    }
  }
  if (lab.lab_voice_test) {
    step("settings_selftest");
    steps.settings_selftest(app, *lab.lab_voice_test);
  }
  if (lab.lab_login) {
    step("lab_flow");
    steps.lab_flow(app, lab);
  }
}

}  // namespace brelk::app
