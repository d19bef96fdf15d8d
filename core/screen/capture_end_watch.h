#pragma once

#include <chrono>
#include <functional>

#include "base/runtime/clock.h"

namespace brelk::screen {

// A share whose capture has finished (its window closed, or the capture ended on an error) would stay
// published with its last picture repeated: this looks at the capture every `period` and calls `on_end`
// once it has finished, then returns. Aborting the task (the share stopped) ends the watch.
rt::Task<void> watch_capture_end(rt::Clock& clock, std::function<bool()> finished,
                                 std::function<void()> on_end,
                                 rt::Clock::Duration period = std::chrono::seconds(1));

}  // namespace brelk::screen
