#include "core/audio/bench_mic.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/audio/bench_pacing.h"
#include "core/audio/capture_chain.h"

namespace brelk::audio_engine {

using namespace std::chrono_literals;

BenchMicFeed::BenchMicFeed(std::shared_ptr<EngineShared> shared, std::vector<std::int16_t> samples,
                           std::size_t cursor)
    : BenchMicFeed(shared, std::move(samples), cursor, shared->clock.now() + 10ms) {}

BenchMicFeed::BenchMicFeed(std::shared_ptr<EngineShared> shared, std::vector<std::int16_t> samples,
                           std::size_t cursor, rt::Clock::TimePoint first_deadline)
    : thread_("brelk-bench-mic", [shared = std::move(shared), samples = std::move(samples), cursor,
                                  first_deadline](std::stop_token stop) {
        run_bench_mic_feed(std::move(stop), *shared, samples, cursor, first_deadline);
      }) {}

void run_bench_mic_feed(std::stop_token stop, EngineShared& shared, const std::vector<std::int16_t>& samples,
                        std::size_t cursor, rt::Clock::TimePoint deadline) {
  while (await_bench_tick(stop, shared.clock, deadline)) {
    Frame frame{};
    if (cursor < samples.size()) {
      std::size_t take = std::min(kFrameSamples, samples.size() - cursor);
      std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(cursor), take, frame.begin());
      cursor += take;
    }
    process_capture_frame(shared, frame);
    deadline += 10ms;
  }
}

}  // namespace brelk::audio_engine
