// The voice path between two members of a call, through the homeserver double and the media-server
// double on loopback with frame encryption on: a frame handed to one session as its microphone's to the
// same frame taken out of the other session's playback reader. Every measured frame carries a click at
// its start and is followed by silence; prints the median and 95th percentile over 500 frames in
// milliseconds (goal: median 25 ms or less).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/voice/call_world.h"
#include "core/voice/test_call_audio.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace voice = brelk::voice;
using brelk::bench::percentile;
using brelk::bench::wait_until;

constexpr std::size_t kDefaultFrames = 500;
constexpr int framesBetweenClicks = 5;
constexpr int kLeadInFrames = 200;
constexpr std::int16_t kClickLevel = 26'000;
constexpr std::int16_t kDetectLevel = 8'000;

}  // namespace

// Usage: brelk_bench_call_latency [frames]
int main(int argc, char** argv) {
  const std::size_t frames = brelk::bench::count_argument(argc, argv, kDefaultFrames);
  if (frames == 0) {
    std::fprintf(stderr, "call_latency: the number of frames must be a positive number\n");
    return 2;
  }
  auto world = brelk::bench::start_call_world("call_latency");
  if (!world) {
    return 1;
  }
  int status = 1;
  {
    voice::testing::CallDevice ann(world->server, world->pool, world->http, world->folder, "ann");
    voice::testing::CallDevice bob(world->server, world->pool, world->http, world->folder, "bob");
    auto room = brelk::bench::shared_encrypted_room(ann, bob);
    if (!room) {
      std::fprintf(stderr, "call_latency: no room\n");
      return 1;
    }
    auto speaking = std::make_shared<voice::testing::FakeCallAudio>();
    auto hearing = std::make_shared<voice::testing::FakeCallAudio>();
    std::mutex mutex;
    std::vector<Clock::time_point> pushed;
    std::vector<double> latencies;
    bool in_click = false;
    hearing->tap = [&](std::span<const std::int16_t> samples) {
      const auto played = Clock::now();
      const bool loud = std::any_of(samples.begin(), samples.end(), [](std::int16_t s) {
        return std::abs(static_cast<int>(s)) > kDetectLevel;
      });
      std::lock_guard lock(mutex);
      if (loud && !in_click && latencies.size() < pushed.size()) {
        latencies.push_back(
            std::chrono::duration<double, std::milli>(played - pushed[latencies.size()]).count());
      }
      in_click = loud;
    };
    ann.use_audio(speaking);
    bob.use_audio(hearing);
    auto ann_call = ann.join(*room, voice::EngineAudio{});
    auto bob_call = bob.join(*room, voice::EngineAudio{});
    auto mic = speaking->track();
    if (!ann_call || !bob_call || !mic ||
        !wait_until([&] { return bob.known_keys().contains(ann.identity()); }, 30s)) {
      std::fprintf(stderr, "call_latency: the call did not come up\n");
      return 1;
    }
    std::atomic<bool> done{false};
    std::thread player([&] {
      auto next = Clock::now();
      const brelk::mediaroom::AudioFrame silence{std::vector<std::int16_t>(480, 0), 1};
      auto click = silence;
      std::fill_n(click.samples.begin(), 48, kClickLevel);
      for (int frame = 0; !done; ++frame) {
        const bool measured = frame >= kLeadInFrames && frame % framesBetweenClicks == 0;
        if (measured) {
          std::lock_guard lock(mutex);
          if (pushed.size() >= frames) {
            break;
          }
          pushed.push_back(Clock::now());
        }
        mic->push(measured ? click : silence);
        next += 10ms;
        std::this_thread::sleep_until(next);
      }
    });
    wait_until(
        [&] {
          std::lock_guard lock(mutex);
          return latencies.size() >= frames;
        },
        90s);
    done = true;
    player.join();
    // The readers stop with the calls; none may be waiting for this lock then.
    std::vector<double> measured;
    {
      std::lock_guard lock(mutex);
      measured = latencies;
    }
    if (measured.size() < frames) {
      std::fprintf(stderr, "call_latency: only %zu of %zu frames detected\n", measured.size(), frames);
    } else {
      std::printf("voice call latency, session to session (%zu frames): median %.1f ms, p95 %.1f ms\n",
                  frames, percentile(measured, 0.5), percentile(measured, 0.95));
      std::fflush(stdout);
      status = 0;
    }
    (void)ann.run(ann_call->leave_voice());
    (void)bob.run(bob_call->leave_voice());
  }
  return status;
}
