// The voice path users hear, through the media-room layer on loopback: a frame pushed into one
// client's published track to the same frame played out of the other client's received stream (after
// its jitter buffer, on the pipeline clock). Every frame measured carries a click at its start and is
// followed by silence; prints the median and 95th percentile over 500 frames in milliseconds, with the
// room's default voice settings.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mediaroom/media_room.h"
#include "testing/mediaserver/token/access_token.h"
#include "testing/mediaserver/media_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace mr = brelk::mediaroom;

constexpr std::size_t kFrames = 500;
constexpr int kFramesBetweenClicks = 5;  // 40 ms of silence after each measured frame
constexpr int kLeadInFrames = 200;       // while the subscription is set up
constexpr std::int16_t kClickLevel = 26'000;
constexpr std::int16_t kDetectLevel = 8'000;

std::unique_ptr<mr::MediaRoom> join(brelk::mediaserver::MediaServer& server, const std::string& identity) {
  const auto token = brelk::mediaserver::mint_access_token(
      "brelk-dev", "bench-secret", {.identity = identity, .name = identity, .room = "!bench"},
      std::chrono::system_clock::now(), std::chrono::seconds(600));
  mr::RoomOptions options;
  options.loopback_only = true;
  auto room = mr::connect_room(server.url(), token, options);
  if (!room) {
    std::fprintf(stderr, "voice_latency: %s\n", room.error().chain_text().c_str());
    return nullptr;
  }
  return std::move(*room);
}

double percentile(std::vector<double> values, double share) {
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

}  // namespace

int main() {
  auto server = brelk::mediaserver::MediaServer::start({.api_secret = "bench-secret"});
  if (!server) {
    std::fprintf(stderr, "voice_latency: %s\n", server.error().chain_text().c_str());
    return 1;
  }
  auto sender = join(**server, "@sender:bench");
  auto receiver = join(**server, "@receiver:bench");
  if (!sender || !receiver)
    return 1;
  auto track = sender->publish_audio({});
  if (!track) {
    std::fprintf(stderr, "voice_latency: %s\n", track.error().chain_text().c_str());
    return 1;
  }

  std::mutex m;
  std::vector<Clock::time_point> pushed;
  std::atomic<bool> done{false};
  std::thread player([&] {
    auto next = Clock::now();
    const mr::AudioFrame silence{std::vector<std::int16_t>(mr::kSamplesPer10ms, 0), 1};
    mr::AudioFrame click = silence;
    std::fill_n(click.samples.begin(), 48, kClickLevel);  // 1 ms at the start of the frame
    for (int frame = 0; !done; ++frame) {
      const bool measured = frame >= kLeadInFrames && frame % kFramesBetweenClicks == 0;
      if (measured) {
        std::lock_guard lock(m);
        if (pushed.size() >= kFrames)
          break;
        pushed.push_back(Clock::now());
      }
      (*track)->push(measured ? click : silence);
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  });

  std::shared_ptr<mr::RemoteAudioStream> stream;
  const auto give_up = Clock::now() + 90s;
  while (!stream && Clock::now() < give_up) {
    receiver->next_event(50ms);
    stream = receiver->remote_audio((*track)->sid());
  }
  std::vector<double> latencies;
  bool in_click = false;
  while (stream && latencies.size() < kFrames && Clock::now() < give_up) {
    auto frame = stream->next(500ms);
    if (!frame)
      continue;
    const auto played = Clock::now();
    const bool loud = std::any_of(frame->samples.begin(), frame->samples.end(), [](std::int16_t s) {
      return std::abs(static_cast<int>(s)) > kDetectLevel;
    });
    if (loud && !in_click) {
      std::lock_guard lock(m);
      if (latencies.size() < pushed.size())
        latencies.push_back(
            std::chrono::duration<double, std::milli>(played - pushed[latencies.size()]).count());
    }
    in_click = loud;
  }
  done = true;
  player.join();
  if (latencies.size() < kFrames) {
    std::fprintf(stderr, "voice_latency: only %zu of %zu frames detected\n", latencies.size(), kFrames);
    return 1;
  }
  std::printf("mediaroom voice latency, ours to ours (%zu frames): median %.1f ms, p95 %.1f ms\n", kFrames,
              percentile(latencies, 0.5), percentile(latencies, 0.95));
  return 0;
}
