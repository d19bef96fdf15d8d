#include "core/audio/bench_speaker.h"

#include <chrono>
#include <thread>
#include <vector>

#include "base/fs/atomic_file.h"
#include "base/log/log.h"
#include "core/audio/bench_pacing.h"
#include "core/audio/renderer.h"
#include "core/audio/wav.h"

namespace brelk::audio_engine {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::audio";
constexpr std::size_t kMaxSamples = 172'800'000;  // one hour at 48 kHz

}  // namespace

using namespace std::chrono_literals;

SpeakerBench::SpeakerBench(std::shared_ptr<EngineShared> shared, std::string path)
    : SpeakerBench(shared, std::move(path), shared->clock.now() + 10ms) {}

SpeakerBench::SpeakerBench(std::shared_ptr<EngineShared> shared, std::string path,
                           rt::Clock::TimePoint first_deadline)
    : thread_("brelk-bench-speaker",
              [shared = std::move(shared), path = std::move(path), first_deadline](std::stop_token stop) {
                run_speaker_bench(std::move(stop), *shared, path, first_deadline);
              }) {}

void run_speaker_bench(std::stop_token stop, EngineShared& shared, const std::string& path,
                       rt::Clock::TimePoint deadline) {
  std::vector<std::int16_t> recording;
  while (await_bench_tick(stop, shared.clock, deadline)) {
    Frame frame{};
    render_playback_frame(shared, frame);
    if (recording.size() < kMaxSamples) {
      recording.insert(recording.end(), frame.begin(), frame.end());
    }
    deadline += 10ms;
  }
  if (auto written = fs::write_file_atomic(path, encode_wav(recording)); !written) {
    LOG_WARN("audio: bench speaker {}: {}", path, written.error().chain_text());
  }
}

}  // namespace brelk::audio_engine
