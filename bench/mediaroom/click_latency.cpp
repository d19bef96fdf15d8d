// End-to-end audio latency through the media-room layer on loopback: clicks injected into one
// client's published frames, detected in the other client's received frames. Prints the median over
// 100 clicks in milliseconds, with the room's default voice settings.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mediaroom/media_room.h"
#include "testing/mediaserver/access_token.h"
#include "testing/mediaserver/media_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace mr = brelk::mediaroom;

constexpr int kClicks = 100;
constexpr int kFramesBetweenClicks = 20;  // 200 ms of silence around each click
constexpr std::int16_t kClickLevel = 26'000;
// Under a third of the click level, so a click that comes back quieter still counts as one.
constexpr std::int16_t kDetectLevel = 8'000;

// Gives null once the reason is printed, so the caller only has to test the pointer. The token
// lasts 600 s, well past the 60 s that main allows for the measurement.
std::unique_ptr<mr::MediaRoom> join(brelk::mediaserver::MediaServer& server, const std::string& identity) {
  const auto token = brelk::mediaserver::mint_access_token(
      "brelk-dev", "bench-secret", {.identity = identity, .name = identity, .room = "!bench"},
      std::chrono::system_clock::now(), std::chrono::seconds(600));
  mr::RoomOptions options;
  options.loopback_only = true;
  auto room = mr::connect_room(server.url(), token, options);
  if (!room) {
    std::fprintf(stderr, "click_latency: %s\n", room.error().chain_text().c_str());
    return nullptr;
  }
  return std::move(*room);
}

}  // namespace

int main() {
  auto server = brelk::mediaserver::MediaServer::start({.api_secret = "bench-secret"});
  if (!server) {
    std::fprintf(stderr, "click_latency: %s\n", server.error().chain_text().c_str());
    return 1;
  }
  auto sender = join(**server, "@sender:bench");
  auto receiver = join(**server, "@receiver:bench");
  if (!sender || !receiver)
    return 1;
  auto track = sender->publish_audio({});
  if (!track) {
    std::fprintf(stderr, "click_latency: %s\n", track.error().chain_text().c_str());
    return 1;
  }

  // Guards `sent`, which the player thread appends to while the main thread reads it.
  std::mutex m;
  std::vector<Clock::time_point> sent;
  std::atomic<bool> done{false};
  std::thread player([&] {
    auto next = Clock::now();
    const mr::AudioFrame silence{std::vector<std::int16_t>(mr::kSamplesPer10ms, 0), 1};
    mr::AudioFrame click = silence;
    std::fill_n(click.samples.begin(), 48, kClickLevel);  // 1 ms at the start of the frame
    // Lead-in while the subscription is set up, then the clicks.
    for (int frame = 0; !done; ++frame) {
      // Frame 200 is 2 s in; the clicks then fall on frames 200, 220 and so on, the hundredth on
      // frame 2180. At frame 2200 the list is full and the thread ends, about 22 s after it began.
      const bool is_click = frame >= 200 && frame % kFramesBetweenClicks == 0;
      if (is_click) {
        std::lock_guard lock(m);
        if (sent.size() >= static_cast<std::size_t>(kClicks))
          break;
        // Stamped before the push, so the time spent in the push counts as latency.
        sent.push_back(Clock::now());
      }
      (*track)->push(is_click ? click : silence);
      // The deadline moves by a fixed step, so time spent pushing does not add up to drift.
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  });

  std::shared_ptr<mr::RemoteAudioStream> stream;
  // One deadline bounds both the wait for the stream and the collection of clicks.
  const auto give_up = Clock::now() + 60s;
  while (!stream && Clock::now() < give_up) {
    receiver->next_event(50ms);
    stream = receiver->remote_audio((*track)->sid());
  }
  std::vector<double> latencies;
  bool in_click = false;
  while (stream && latencies.size() < static_cast<std::size_t>(kClicks) && Clock::now() < give_up) {
    auto frame = stream->next(500ms);
    if (!frame)
      continue;
    const auto now = Clock::now();
    const bool loud = std::any_of(frame->samples.begin(), frame->samples.end(), [](std::int16_t s) {
      return std::abs(static_cast<int>(s)) > kDetectLevel;
    });
    // Only the change from quiet to loud counts, so a click spread over two frames is taken once.
    if (loud && !in_click) {
      std::lock_guard lock(m);
      // Pairing is by position: with 4 latencies stored, the next click heard is measured from
      // `sent[4]`.
      const std::size_t index = latencies.size();
      if (index < sent.size()) {
        latencies.push_back(std::chrono::duration<double, std::milli>(now - sent[index]).count());
      }
    }
    in_click = loud;
  }
  // Set before the join, since after a timeout the player may still be looping and would otherwise
  // not stop for it.
  done = true;
  player.join();
  if (latencies.size() < static_cast<std::size_t>(kClicks)) {
    std::fprintf(stderr, "click_latency: only %zu of %d clicks detected\n", latencies.size(), kClicks);
    return 1;
  }
  // Index 50 of 100 is the upper of the two middle values; the check above keeps it in range.
  std::nth_element(latencies.begin(), latencies.begin() + kClicks / 2, latencies.end());
  std::printf("mediaroom click latency (median of %d): %.1f ms\n", kClicks, latencies[kClicks / 2]);
  return 0;
}
