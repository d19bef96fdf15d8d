#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/runtime/thread_name.h"
#include "core/audio/engine_shared.h"

namespace brelk::audio_engine {

// A recording played into the capture chain in place of a microphone, one 10 ms frame per 10 ms of the
// engine's clock, on the thread "brelk-bench-mic"; silence once the recording is over. Dropping it stops
// and joins the thread.
class BenchMicFeed {
 public:
  // `cursor`: the sample the feed starts at; the first frame is due 10 ms after this construction.
  BenchMicFeed(std::shared_ptr<EngineShared> shared, std::vector<std::int16_t> samples, std::size_t cursor);

 private:
  BenchMicFeed(std::shared_ptr<EngineShared> shared, std::vector<std::int16_t> samples, std::size_t cursor,
               rt::Clock::TimePoint first_deadline);

  rt::NamedThread thread_;
};

// The body of the bench thread: frames at absolute 10 ms deadlines, so a late frame shifts none of the
// later ones.
void run_bench_mic_feed(std::stop_token stop, EngineShared& shared, const std::vector<std::int16_t>& samples,
                        std::size_t cursor, rt::Clock::TimePoint deadline);

}  // namespace brelk::audio_engine
