#include "app/update/splash_flow.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "app/shell/windows.h"
#include "app/update/splash.h"
#include "app/update/update_commands.h"
#include "core/base/env.h"
#include "core/log/log.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "zorv_brelk::splash";
namespace asio = boost::asio;

class RealFlowTimer final : public FlowTimer {
 public:
  update::Task<void> sleep_for(std::chrono::milliseconds delay) override {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
  }
};

// Stands in when the build has no window side for installs (the flow then runs without an updater).
class NoWindows final : public UpdateWindows {
 public:
  void show_update_splash() override {}
  void end_update_splash() override {}
  void emit_splash(std::string_view, std::optional<std::string>) override {}
  void emit_progress(const nlohmann::json&) override {}
  void save_window_state_if_restored() override {}
  update::Task<void> wait(std::chrono::milliseconds) override { co_return; }
  update::Outcome<void> restart() override {
    return update::failure(update::FailureKind::other, "no restart");
  }
  void write_stderr(std::string_view) override {}
};

using CheckResult = update::Outcome<std::optional<update::Update>>;

// The check, or nothing when the limit passes first (the check is then cancelled).
update::Task<std::optional<CheckResult>> check_within(update::Updater& updater, FlowTimer& timer,
                                                      std::chrono::milliseconds limit) {
  auto executor = co_await asio::this_coro::executor;
  auto [order, check_error, result, timer_error] =
      co_await asio::experimental::make_parallel_group(
          asio::co_spawn(executor, updater.check(), asio::deferred),
          asio::co_spawn(executor, timer.sleep_for(limit), asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  if (order[0] == 0 && !check_error) {
    co_return std::move(result);
  }
  co_return std::nullopt;
}

}  // namespace

FlowTimer& real_flow_timer() {
  static RealFlowTimer timer;
  return timer;
}

update::Task<void> run_splash_flow(shell::AppHandle& app, std::shared_ptr<StartupFlags> flags,
                                   std::shared_ptr<update::Updater> updater, UpdateWindows& windows,
                                   FlowTimer& timer, bool launched_minimized, SplashFlowTimes times) {
  co_await timer.sleep_for(times.first_wait);
  if (updater) {
    emit_splash(app, "checking", std::nullopt);
    auto found = co_await check_within(*updater, timer, times.check_limit);
    if (!found || !*found) {
      // A failed or slow check is not logged: the start simply goes on.
      emit_splash(app, "offline", std::nullopt);
      co_await timer.sleep_for(times.offline_shown);
    } else if (**found) {
      const auto& offered = ***found;
      flags->update_in_progress = true;
      auto installed = co_await download_and_install(*updater, offered, windows);
      if (installed) {
        co_return;  // the program is starting again in its place
      }
      LOG_WARN("startup update: {}", installed.error().message());
      flags->update_in_progress = false;
    }
  }
  emit_splash(app, "connecting", std::nullopt);
  flags->splash_connecting = true;
  app.post([&app, flags, launched_minimized] { apply_finish_rule(app, *flags, launched_minimized); });
  co_await timer.sleep_for(times.fallback);
  app.post([&app, flags, launched_minimized] {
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
    if (auto built = deps.build(false)) {
      updater = *built;
    } else {
      LOG_WARN("updater: {}", built.error().chain_text());
    }
  }
  std::shared_ptr<UpdateWindows> windows = deps.windows ? deps.windows(app) : nullptr;
  FlowTimer& timer = deps.timer ? *deps.timer : real_flow_timer();
  if (!windows) {
    updater.reset();  // nothing could show an install: run the flow without the updater
    windows = std::make_shared<NoWindows>();
  }
  auto flow = [](shell::AppHandle& handle, std::shared_ptr<StartupFlags> flags,
                 std::shared_ptr<update::Updater> component, std::shared_ptr<UpdateWindows> owned,
                 FlowTimer& waits, bool minimized) -> update::Task<void> {
    co_await run_splash_flow(handle, std::move(flags), std::move(component), *owned, waits, minimized);
  };
  asio::co_spawn(
      deps.executor,
      flow(app, deps.flags, std::move(updater), std::move(windows), timer, deps.launched_minimized),
      [](std::exception_ptr error) {
        if (error) {
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            LOG_WARN("splash: the start-up flow ended: {}", e.what());
          }
        }
      });
}

}  // namespace brelk::app
