#pragma once

#include <atomic>

namespace brelk::app {

// The four process-wide flags that coordinate the splash, the page and updates.
struct StartupFlags {
  std::atomic<bool> splash_ui_ready{false};
  std::atomic<bool> splash_connecting{false};
  std::atomic<bool> update_in_progress{false};
  std::atomic<bool> main_state_restored{false};

  // The splash may end: the page is ready, start-up is connecting and no update is installing.
  bool splash_may_finish() const {
    return splash_ui_ready.load() && splash_connecting.load() && !update_in_progress.load();
  }
};

}  // namespace brelk::app
