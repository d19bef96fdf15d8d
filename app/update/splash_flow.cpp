/*
 * Runs the start-up sequence behind the splash: check the feed, perhaps install, then hand over to
 * the main window. show_splash decides on the main thread whether there is a splash at all,
 * gathers the parts and spawns the flow on another executor. From there the flow reaches windows
 * by posting to the main thread, and it shares its progress through StartupFlags.
 */
#include "app/update/splash_flow.h"

#include "app/shell/windows.h"
#include "app/update/splash.h"
#include "app/update/update_commands.h"
#include "base/env/env.h"
#include "base/log/log.h"
#include "base/runtime/task.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "zorv_brelk::splash";

// Stands in when the build has no window side for installs (the flow then runs without an updater).
class NoWindows final : public UpdateWindows {
 public:
  void show_update_splash() override {}
  void end_update_splash() override {}
  void emit_splash(std::string_view, std::optional<std::string>) override {}
  void emit_progress(const records::UpdateProgress&) override {}
  void save_window_state_if_restored() override {}
  update::Task<void> wait(std::chrono::milliseconds) override { co_return; }
  update::Outcome<void> restart() override {
    return update::failure(update::FailureKind::other, "no restart");
  }
  void write_stderr(std::string_view) override {}
};

}  // namespace

update::Task<void> run_splash_flow(shell::AppHandle& app, std::shared_ptr<StartupFlags> flags,
                                   std::shared_ptr<update::Updater> updater, UpdateWindows& windows,
                                   rt::Clock& clock, bool launched_minimized, SplashFlowTimes times) {
  // With the default times, a check that runs into its limit leads to "connecting" after 250 +
  // 6000 + 700 = 6950 ms, and the fallback comes 25000 ms after that.
  co_await clock.sleep_for(times.first_wait);
  if (updater) {
    emit_splash(app, "checking", std::nullopt);
    // One request, no proxy-less retry: the start must not wait for two.
    auto found =
        co_await rt::with_timeout(clock, times.check_limit, updater->check(), "update check timed out");
    // The result has three layers: the time limit, the check's own outcome, and the offer. An
    // empty offer means there is no update and falls through to "connecting" without showing
    // "offline".
    if (!found || !*found) {
      // A failed or slow check is not logged: the start simply goes on.
      emit_splash(app, "offline", std::nullopt);
      co_await clock.sleep_for(times.offline_shown);
    } else if (**found) {
      const auto& offered = ***found;
      // Set before the download starts, so the finish rule cannot close the splash during the
      // install.
      flags->update_in_progress = true;
      auto installed = co_await download_and_install(*updater, offered, windows);
      if (installed) {
        co_return;  // the program is starting again in its place
      }
      LOG_WARN("startup update: {}", installed.error().message());
      // Must be cleared before going on, or both the finish rule and the fallback below would hold
      // back and the splash would stay.
      flags->update_in_progress = false;
    }
  }
  emit_splash(app, "connecting", std::nullopt);
  // Set before the rule is posted, because the rule needs it to be true. If the page is not ready
  // by then, this call does nothing.
  flags->splash_connecting = true;
  app.post([&app, flags, launched_minimized] { apply_finish_rule(app, *flags, launched_minimized); });
  co_await clock.sleep_for(times.fallback);
  app.post([&app, flags, launched_minimized] {
    // Tested when the task runs, not when it is posted. An install started from the page
    // meanwhile, or a main window already restored, makes the fallback unnecessary.
    if (!flags->update_in_progress.load() && !flags->main_state_restored.load()) {
      finish_splash(app, *flags, launched_minimized);
    }
  });
}

void show_splash(shell::AppHandle& app, bool check_updates, const SplashDeps& deps) {
  auto start = splash_start(deps.launched_minimized, env::get("BRELK_NO_SPLASH").has_value());
  if (!start.open_window) {
    // The updater is dropped: no start-up check runs.
    if (start.set_connecting)
      deps.flags->splash_connecting = true;
    if (start.set_ui_ready)
      deps.flags->splash_ui_ready = true;
    if (start.bring_main_to_front)
      bring_window_to_front(app, *deps.flags, "main");
    return;
  }
  open_splash_window(app);
  std::shared_ptr<update::Updater> updater;
  if (check_updates && deps.build) {
    // A failed build is only logged, and the flow then runs with no updater and goes straight to
    // "connecting".
    if (auto built = deps.build(false)) {
      updater = *built;
    } else {
      LOG_WARN("updater: {}", built.error().chain_text());
    }
  }
  std::shared_ptr<UpdateWindows> windows = deps.windows ? deps.windows(app) : nullptr;
  rt::Clock& clock = deps.clock;
  if (!windows) {
    updater.reset();  // nothing could show an install: run the flow without the updater
    windows = std::make_shared<NoWindows>();
  }
  // Captures nothing, because a coroutine lambda's captures live in the lambda object, which is
  // gone once this function returns. Parameters are kept in the coroutine's own frame, so `owned`
  // keeps the windows alive while run_splash_flow uses them by reference. The app handle and the
  // clock are plain references and must outlive the flow.
  auto flow = [](shell::AppHandle& handle, std::shared_ptr<StartupFlags> flags,
                 std::shared_ptr<update::Updater> component, std::shared_ptr<UpdateWindows> owned,
                 rt::Clock& waits, bool minimized) -> update::Task<void> {
    co_await run_splash_flow(handle, std::move(flags), std::move(component), *owned, waits, minimized);
  };
  rt::spawn(deps.executor,
            flow(app, deps.flags, std::move(updater), std::move(windows), clock, deps.launched_minimized),
            "splash flow");
}

}  // namespace brelk::app
