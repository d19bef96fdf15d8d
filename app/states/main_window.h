#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/shell/window_events.h"
#include "core/invite_links/short_code.h"
#include "core/state/app_state.h"
#include "platform/shell/app_handle.h"

// Closing the main window to the tray, and the join links that arrive from outside.
namespace brelk::app {

// What the close and exit rules read of the state, without waiting: nothing when the lock is busy.
std::optional<StateView> try_state_view(const state::Brelk& brelk);

// Whether the program stays in the tray now that the main window closed; the first time it does, the
// user is told once (a desktop notification and the marker file `tray-told`). A busy state counts as
// staying, without the notice. Main thread.
bool tell_tray_once(shell::AppHandle& app, const state::Brelk& brelk);

// The newest join link until the front-end takes it; any thread.
class JoinLinkSlot {
 public:
  void put(std::string link);
  std::optional<std::string> take();

 private:
  std::mutex mutex_;
  std::optional<std::string> link_;
};

// Keeps a link that holds "join" or a short invite code, brings the main window to the front and
// tells the front-end (`brelk://join-link`); any other link is ignored. Main thread.
void handle_join_link(shell::AppHandle& app, JoinLinkSlot& slot, const std::string& link,
                      const std::function<void(shell::AppHandle&)>& focus_main_window,
                      const invite_links::LinkHosts& hosts = {});

}  // namespace brelk::app
