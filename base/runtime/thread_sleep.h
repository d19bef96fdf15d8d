#pragma once

#include "base/runtime/clock.h"

namespace brelk::rt {

// Blocks the calling thread, which must not be one of the runtime's workers, until `clock` reaches
// `deadline`: a thread of its own times itself on the injectable clock as tasks do.
void sleep_thread_until(Clock& clock, Clock::TimePoint deadline);

}  // namespace brelk::rt
