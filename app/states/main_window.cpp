/*
 * Reads from the state whether the program stays in the tray, shows the tray notice, and hands on
 * join links. The state is read with `try_lock`, so the main thread does not wait for it. A join
 * link takes two ways to the front-end: it is kept in a slot and announced by an event.
 */
#include "app/states/main_window.h"

#include "base/records/link_events.h"
#include "core/state/app_files.h"

namespace brelk::app {
namespace {

StateView view_of(const state::AppState& state) {
  return StateView{.tray = state.tray != nullptr,
                   .signed_in = state.client != nullptr,
                   .in_call = state.voice != nullptr,
                   .close_to_tray = state.prefs.close_to_tray};
}

shell::Notification tray_notice(const std::string& lang) {
  if (state::speaks_russian(lang)) {
    return {"", "Brelk работает в фоне",
            "Значок — в трее. Выйти: правый щелчок по значку → «Выйти из Brelk».", nlohmann::json::object()};
  }
  return {"", "Brelk keeps running", "It’s in the tray. To quit: right-click the icon → “Quit Brelk”.",
          nlohmann::json::object()};
}

}  // namespace

std::optional<StateView> try_state_view(const state::Brelk& brelk) {
  auto state = brelk->try_lock();
  if (!state) {
    return std::nullopt;
  }
  return view_of(**state);
}

bool tell_tray_once(shell::AppHandle& app, const state::Brelk& brelk) {
  auto state = brelk->try_lock();
  if (!state) {
    return true;
  }
  if (!stays_in_tray(view_of(**state))) {
    return false;
  }
  // Marked only once the program is known to stay, so closing without a tray does not use up the
  // single notice.
  if (state::mark_tray_told() == state::TrayToldMarker::newly_told) {
    app.notify(tray_notice((*state)->prefs.lang));
  }
  return true;
}

void JoinLinkSlot::put(std::string link) {
  std::lock_guard lock(mutex_);
  link_ = std::move(link);
}

std::optional<std::string> JoinLinkSlot::take() {
  std::lock_guard lock(mutex_);
  // Empties the slot while reading it, so a link is handed out once.
  return std::exchange(link_, std::nullopt);
}

void handle_join_link(shell::AppHandle& app, JoinLinkSlot& slot, const std::string& link,
                      const std::function<void(shell::AppHandle&)>& focus_main_window,
                      const invite_links::LinkHosts& hosts) {
  if (link.find("join") == std::string::npos && !invite_links::parse_invite_link(link, hosts)) {
    return;
  }
  // Stored before the window is focused or the event sent, so a front-end that was not yet
  // listening can still take the link.
  slot.put(link);
  if (focus_main_window) {
    focus_main_window(app);
  }
  records::emit_event<records::JoinLinkEvent>(app, link);
}

}  // namespace brelk::app
