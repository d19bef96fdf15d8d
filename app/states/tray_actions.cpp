/*
 * Carries out the choice made in the tray menu. One coroutine matches the item id and awaits the
 * step for it. Steps that change the state do so under its lock, and leaving a call, saving
 * preferences and publishing wait until the lock is released. What must happen in the shell is
 * posted to it.
 */
#include "app/states/tray_actions.h"

#include "app/states/ui_events.h"
#include "base/log/log.h"
#include "core/state/notify_prefs_file.h"
#include "core/state/share_shortcut.h"
#include "core/state/tray_refresh.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "zorv_brelk::tray";

// Takes the session by value, so the coroutine frame keeps it alive until leaving is done. A null
// session finishes at once.
rt::Task<void> leave(std::shared_ptr<state::VoiceSessionHandle> session) {
  if (session) {
    co_await session->leave();
  }
}

rt::Task<void> quit(shell::AppHandle& app, state::Brelk brelk) {
  std::shared_ptr<state::VoiceSessionHandle> voice;
  {
    auto state = co_await brelk->lock();
    ++state->join_gen;
    // Moving the pointer out leaves null in the state, so a later lock holder does not find the
    // session that is being left.
    voice = std::move(state->voice);
  }
  co_await leave(std::move(voice));
  // Posted only after leaving has finished, so the exit does not cut it short.
  app.post([&app] { app.exit(0); });
}

rt::Task<void> toggle_mute(state::Brelk brelk, state::Publisher& publisher) {
  {
    auto state = co_await brelk->lock();
    state->mic_muted = !state->mic_muted;
    if (state->voice) {
      // Deafening wins over the flag: with `mic_muted` now false and `deafened` true, the session
      // is still told true.
      state->voice->set_muted(state->mic_muted || state->deafened);
    }
    state::refresh_tray(*state);
  }
  co_await publisher.publish();
}

rt::Task<void> hang_up(CallExit& call_exit) {
  // A failure is only logged; the menu choice ends normally either way.
  if (auto left = co_await call_exit.leave_current_call(); !left) {
    LOG_WARN("hang up: {}", left.error().message());
  }
}

rt::Task<void> toggle_dnd(shell::AppHandle& app, state::Brelk brelk, state::Publisher& publisher,
                          std::function<void(bool)> set_voice_sounds) {
  records::NotifyPrefs prefs;
  {
    auto state = co_await brelk->lock();
    state->prefs.dnd = !state->prefs.dnd;
    state::refresh_tray(*state);
    // Copied under the lock, after the flip, so the file and the event show the same value without
    // holding the lock.
    prefs = state->prefs;
    set_voice_sounds(state->ui_prefs.voice_sounds && !prefs.dnd);
  }
  state::save_notify_prefs(prefs);
  emit_prefs(app, prefs);
  co_await publisher.publish();
}

rt::Task<void> toggle_autostart(state::Brelk brelk, autostart::Store& store) {
  // Both values are read before the change, so the start-minimized choice carries over when the
  // entry is switched.
  bool exists = autostart::autostart_enabled(store);
  bool minimized = autostart::start_minimized(store);
  if (auto set = autostart::set_autostart(store, !exists, minimized); !set) {
    LOG_WARN("autostart: {}", set.error().message());
  }
  // Reached after a failed change as well, so the menu is redrawn in both cases.
  auto state = co_await brelk->lock();
  state->tray_signature.set("");  // the mark is not part of the look: force the menu to be rebuilt
  state::refresh_tray(*state);
}

}  // namespace

rt::Task<void> on_tray_menu(shell::AppHandle& app, state::Brelk brelk, std::string id,
                            std::shared_ptr<const TrayActions> actions) {
  if (id == "open") {
    if (actions->focus_main_window) {
      // The posted function can run after this coroutine has ended, so it holds its own share of
      // `actions`.
      app.post([&app, actions] { actions->focus_main_window(app); });
    }
  } else if (id == "quit") {
    co_await quit(app, std::move(brelk));
  } else if (id == "mute") {
    co_await toggle_mute(std::move(brelk), actions->publisher);
  } else if (id == "hangup") {
    co_await hang_up(actions->call_exit);
  } else if (id == "stopshare") {
    co_await state::stop_screen_share_shortcut(std::move(brelk), actions->publisher, actions->line);
  } else if (id == "dnd") {
    co_await toggle_dnd(app, std::move(brelk), actions->publisher, actions->set_voice_sounds);
  } else if (id == "autostart" && actions->autostart) {
    co_await toggle_autostart(std::move(brelk), *actions->autostart);
  }
}

// The task owns the session through the coroutine argument, so the caller may drop its own pointer
// at once.
rt::TaskHandle spawn_leave_voice(rt::Executor executor, std::shared_ptr<state::VoiceSessionHandle> session) {
  return rt::spawn(std::move(executor), leave(std::move(session)), "leave-voice");
}

}  // namespace brelk::app
