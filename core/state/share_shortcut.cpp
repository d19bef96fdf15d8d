/*
 * Copies the voice handle under the state lock, stops the shares with the lock released, then
 * locks again to reset the count and redraw the tray. The publish comes last, outside the lock,
 * because it takes that lock itself.
 */
#include "core/state/share_shortcut.h"

#include <string>

#include "core/state/tray_refresh.h"

namespace brelk::state {

rt::Task<void> stop_screen_share_shortcut(Brelk brelk, Publisher& publisher,
                                          std::function<void(std::string_view)> line) {
  std::shared_ptr<VoiceSessionHandle> voice;
  {
    auto state = co_await brelk->lock();
    voice = state->voice;
  }
  if (!voice) {
    co_return;
  }
  const std::size_t stopped = co_await voice->stop_screen_shares();
  if (stopped == 0) {
    co_return;
  }
  line("brelk: screen share stopped (" + std::to_string(stopped) + ")");
  {
    auto state = co_await brelk->lock();
    // The call may have ended or been replaced during the wait; another call's share count must
    // stay as it is.
    if (state->voice == voice) {
      state->share_count = 0;
    }
    refresh_tray(*state);
  }
  co_await publisher.publish();
}

}  // namespace brelk::state
