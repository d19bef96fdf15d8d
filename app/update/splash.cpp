/*
 * Opens, updates and closes the splash window and decides when the main window takes its place.
 * The start-up flow and installs started from the page share these functions, and StartupFlags
 * tells them what has happened so far. Closing has two steps: a "done" event, then a delayed
 * close.
 */
#include "app/update/splash.h"

#include "app/shell/windows.h"
#include "base/log/log.h"
#include "base/records/update_events.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "zorv_brelk::splash";
constexpr std::chrono::milliseconds kCloseDelay{300};

}  // namespace

shell::WindowConfig splash_window_config() {
  shell::WindowConfig config;
  config.label = std::string(kSplashLabel);
  config.url = "/splash.html";
  config.title = "Brelk";
  config.width = 300;
  config.height = 340;
  config.decorations = false;
  config.transparent = true;
  config.resizable = false;
  config.visible = true;
  config.focus = true;
  config.center = true;
  return config;
}

void open_splash_window(shell::AppHandle& app) {
  if (app.has_window(kSplashLabel)) {
    app.bring_to_front(kSplashLabel);
    return;
  }
  if (auto built = app.create_window(splash_window_config()); !built) {
    LOG_WARN("splash: {}", built.error().message());
  }
}

void emit_splash(shell::AppHandle& app, std::string_view phase, std::optional<std::string> version) {
  LOG_DEBUG("splash: phase {}", phase);
  // Narrows the event to the splash window, so other windows do not receive the phases.
  auto to_splash = [&app](std::string_view event, const nlohmann::json& payload) {
    app.emit_to(kSplashLabel, event, payload);
  };
  records::emit_event<records::SplashEvent>(to_splash,
                                            {.phase = std::string(phase), .version = std::move(version)});
}

void close_splash_later(shell::AppHandle& app) {
  app.post_after(kCloseDelay, [&app] {
    // Checked again at closing time: the window may have gone during the delay, or an earlier
    // queued close may have removed it.
    if (app.has_window(kSplashLabel)) {
      app.close_window(kSplashLabel);
    }
  });
}

void finish_splash(shell::AppHandle& app, StartupFlags& flags, bool launched_minimized) {
  // The main window stays hidden only when the program started minimized and its state was not
  // restored yet. A normal start brings it up whatever the flag says.
  if (app.has_window("main") && !(launched_minimized && !flags.main_state_restored.load())) {
    bring_window_to_front(app, flags, "main");
  }
  if (!app.has_window(kSplashLabel)) {
    return;
  }
  emit_splash(app, "done", std::nullopt);
  close_splash_later(app);
}

void apply_finish_rule(shell::AppHandle& app, StartupFlags& flags, bool launched_minimized) {
  // A call that comes too early does nothing and queues no retry, so the condition that turns true
  // last must be followed by another call.
  if (flags.splash_may_finish()) {
    finish_splash(app, flags, launched_minimized);
  }
}

void save_window_state_if_restored(shell::AppHandle& app, const StartupFlags& flags) {
  if (flags.main_state_restored.load()) {
    app.save_window_states();
  }
}

void show_update_splash(shell::AppHandle& app, StartupFlags& flags) {
  flags.update_in_progress = true;
  // Comes before the hide below, so the state is saved while the main window is still as the user
  // left it.
  save_window_state_if_restored(app, flags);
  open_splash_window(app);
  if (app.has_window("main")) {
    app.hide_window("main");
  }
}

void end_update_splash(shell::AppHandle& app, StartupFlags& flags) {
  // Cleared first, so the finish rule is no longer held back by this install.
  flags.update_in_progress = false;
  if (app.has_window("main")) {
    app.bring_to_front("main");
  }
  emit_splash(app, "done", std::nullopt);
  close_splash_later(app);
}

SplashStart splash_start(bool launched_minimized, bool no_splash_env) {
  if (!launched_minimized && !no_splash_env) {
    return SplashStart{true, false, false, false};
  }
  // With --minimized alone this gives {false, true, false, false}. With BRELK_NO_SPLASH alone all
  // but the first are true, and with both the main window is not brought up.
  return SplashStart{false, true, no_splash_env, no_splash_env && !launched_minimized};
}

}  // namespace brelk::app
