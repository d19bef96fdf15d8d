#pragma once

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <thread>

#include "base/runtime/clock.h"

namespace brelk::audio_engine {

// Waits until the engine's clock reaches `deadline`, in naps of at most 1 ms: that clock need not be the
// machine's, and a stop is seen within 1 ms. False once a stop is requested.
inline bool await_bench_tick(const std::stop_token& stop, rt::Clock& clock, rt::Clock::TimePoint deadline) {
  while (!stop.stop_requested()) {
    const auto now = clock.now();
    if (now >= deadline) {
      return true;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(1)));
  }
  return false;
}

}  // namespace brelk::audio_engine
