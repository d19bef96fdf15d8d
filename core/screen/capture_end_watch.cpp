#include "core/screen/capture_end_watch.h"

namespace brelk::screen {

rt::Task<void> watch_capture_end(rt::Clock& clock, std::function<bool()> finished,
                                 std::function<void()> on_end, rt::Clock::Duration period) {
  while (!finished()) {
    co_await clock.sleep_for(period);
  }
  on_end();
}

}  // namespace brelk::screen
