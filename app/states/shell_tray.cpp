/*
 * Draws the state's tray and badge by posting work to the shell, and creates the tray at set-up.
 * `setup_tray` builds the first menu from a temporary state, creates the tray, and only then
 * stores a `ShellTray` in the real state, so later looks go through `draw`. The shell handle is
 * held by reference throughout and must outlive the tray, the badge and their posted work.
 */
#include "app/states/shell_tray.h"

#include "app/states/tray_menu.h"
#include "base/env/env.h"
#include "base/log/log.h"
#include "base/runtime/block_on.h"
#include "core/state/notify_prefs_file.h"
#include "core/state/tray_refresh.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "zorv_brelk::tray";

}  // namespace

void ShellTray::draw(const state::TrayLook& look) {
  // The look and the autostart check are copied, so the work does not depend on this object or the
  // caller's look when it runs.
  app_.post([&app = app_, look, autostart_exists = autostart_exists_] {
    auto png = tray_picture_png(tray_picture(look));
    // Without a picture the old icon stays, while tooltip and menu are still brought up to date.
    if (!png.empty()) {
      app.set_tray_icon(png);
    }
    app.set_tray_tooltip(tray_tooltip(look));
    app.set_tray_menu(build_tray_menu(look, autostart_exists && autostart_exists()));
  });
}

void ShellBadge::show(bool mentioned) {
  app_.post([&app = app_, mentioned] {
    if (!app.has_window("main")) {
      return;
    }
    // A badge picture that cannot be had clears the mark rather than leaving a stale one.
    app.set_taskbar_badge("main",
                          mentioned ? tray_picture_png(TrayPicture::badge) : std::vector<std::uint8_t>{});
  });
}

std::function<bool()> autostart_mark(std::shared_ptr<autostart::Store> store) {
  // A null store means no check mark; otherwise the setting is read again on each call, so a
  // change shows at the next draw.
  return [store = std::move(store)] { return store && autostart::autostart_enabled(*store); };
}

void setup_tray(shell::AppHandle& app, state::Brelk brelk, rt::Executor executor,
                std::shared_ptr<const TrayActions> actions) {
  if (env::get("BRELK_NO_TRAY")) {
    LOG_WARN("tray: not available on this system");
    return;
  }
  records::NotifyPrefs prefs = state::load_notify_prefs();
  auto first = state::new_app_state();
  first->prefs = prefs;
  auto autostart_exists = autostart_mark(actions->autostart);
  auto menu = build_tray_menu(state::tray_look(*first, state::now_ms()), autostart_exists());
  first.reset();

  shell::TraySpec spec{"brelk", "Brelk", tray_picture_png(TrayPicture::idle), std::move(menu)};
  if (spec.png.empty()) {
    LOG_WARN("tray: the tray picture is missing");
    return;
  }
  // The click only starts a task on the executor, so a slow menu action does not hold up the
  // shell's callback.
  auto on_menu = [&app, brelk, executor, actions](const std::string& item) {
    rt::spawn(executor, on_tray_menu(app, brelk, item, actions), "tray-menu");
  };
  if (auto created = app.create_tray(spec, std::move(on_menu)); !created) {
    LOG_WARN("tray: {}", created.error().message());
    return;
  }
  auto tray = std::make_shared<ShellTray>(app, std::move(autostart_exists));
  // Everything is passed by value, so the coroutine's frame owns it while it waits for the lock.
  auto store_tray = [](state::Brelk target, records::NotifyPrefs loaded,
                       std::shared_ptr<state::TrayView> view) -> rt::Task<void> {
    auto state = co_await target->lock();
    state->prefs = std::move(loaded);
    state->tray = std::move(view);
  };
  // The caller must not hold the state lock: this waits until the coroutine has obtained it.
  rt::block_on(executor, store_tray(brelk, std::move(prefs), std::move(tray)), "store-tray");
}

}  // namespace brelk::app
