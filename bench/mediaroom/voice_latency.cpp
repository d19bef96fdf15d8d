// The voice path users hear, through the server double on loopback: a frame pushed into one client's
// published track to the same frame played out of the other client's received stream (after its
// jitter buffer). Every frame measured carries a click at its start and is followed by silence.
// Measured at the same time, each over 500 frames: ours to ours, ours to the protocol SDK's
// libwebrtc-based client, and that client to itself as the reference (both its ends are node processes
// of testing/conformance). Prints the median and 95th percentile of each in milliseconds, with each
// client's default voice settings (but the SDK's source queue cut to 20 ms from its 1 s), and ours
// against the reference.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mediaroom/media_room.h"
#include "testing/conformance/node_peer.h"
#include "testing/mediaserver/media_server.h"
#include "testing/mediaserver/token/access_token.h"

namespace {

using namespace std::chrono_literals;
// On Linux steady_clock reads CLOCK_MONOTONIC, as node's process.hrtime does: the peers' times compare.
using Clock = std::chrono::steady_clock;
namespace mr = brelk::mediaroom;
using brelk::conformance::NodePeer;

constexpr std::size_t kDefaultFrames = 500;
// 190 ms of silence after each measured frame: a latency up to that pairs with the right click.
constexpr int kClickSpacing = 20;
constexpr std::int16_t kClickLevel = 26'000;
constexpr std::int16_t kDetectLevel = 8'000;
constexpr auto kSetUpTime = 60s;
const std::string kSecret = "bench-secret";

std::string token_for(const std::string& identity) {
  return brelk::mediaserver::mint_access_token("brelk-dev", kSecret,
                                               {.identity = identity, .name = identity, .room = "!bench"},
                                               std::chrono::system_clock::now(), std::chrono::seconds(600));
}

std::unique_ptr<mr::MediaRoom> join(brelk::mediaserver::MediaServer& server, const std::string& identity) {
  mr::RoomOptions options;
  options.loopback_only = true;
  auto room = mr::connect_room(server.url(), token_for(identity), options);
  if (!room) {
    std::fprintf(stderr, "voice_latency: %s\n", room.error().chain_text().c_str());
    return nullptr;
  }
  return std::move(*room);
}

NodePeer start_peer(const char* script, brelk::mediaserver::MediaServer& server, const std::string& identity,
                    std::size_t frames) {
  return NodePeer(script, {"BRELK_PEER_URL=" + server.url(), "BRELK_PEER_TOKEN=" + token_for(identity),
                           "BRELK_CLICKS=" + std::to_string(frames),
                           "BRELK_CLICK_SPACING=" + std::to_string(kClickSpacing),
                           "BRELK_CLICK_LEVEL=" + std::to_string(kClickLevel),
                           "BRELK_DETECT_LEVEL=" + std::to_string(kDetectLevel)});
}

std::vector<Clock::time_point> monotonic_times(const std::vector<std::string>& nanoseconds) {
  std::vector<Clock::time_point> times;
  for (const auto& ns : nanoseconds)
    times.emplace_back(std::chrono::nanoseconds(std::stoll(ns)));
  return times;
}

// Pairs each click heard with the last one pushed before it (within a spacing); both lists in order.
std::vector<double> latencies(const std::vector<Clock::time_point>& pushed,
                              const std::vector<Clock::time_point>& played) {
  std::vector<double> found;
  auto last_paired = pushed.end();
  for (const auto at : played) {
    auto after = std::upper_bound(pushed.begin(), pushed.end(), at);
    if (after == pushed.begin())
      continue;
    const auto push = std::prev(after);
    const auto latency = at - *push;
    if (push == last_paired || latency >= kClickSpacing * 10ms)
      continue;
    last_paired = push;
    found.push_back(std::chrono::duration<double, std::milli>(latency).count());
  }
  return found;
}

double percentile(std::vector<double> values, double share) {
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// Feeds our published track in real time with silence; once started, makes `frames` frames clicks.
class ClickPlayer {
 public:
  ClickPlayer(std::shared_ptr<mr::LocalAudioTrack> track, std::size_t frames)
      : frames_(frames),
        thread_([this, track = std::move(track)](std::stop_token stop) { run(*track, stop); }) {}

  void start_clicks() { clicking_ = true; }
  bool finished() const { return finished_; }
  std::vector<Clock::time_point> pushed() const {
    std::lock_guard lock(mutex_);
    return pushed_;
  }

 private:
  void run(mr::LocalAudioTrack& track, std::stop_token stop) {
    const mr::AudioFrame silence{std::vector<std::int16_t>(mr::kSamplesPer10ms, 0), 1};
    mr::AudioFrame click = silence;
    std::fill_n(click.samples.begin(), 48, kClickLevel);  // 1 ms at the start of the frame
    auto next = Clock::now();
    for (int since_start = 0; !stop.stop_requested(); next += 10ms) {
      bool measured = false;
      if (clicking_ && !finished_ && since_start++ % kClickSpacing == 0) {
        std::lock_guard lock(mutex_);
        pushed_.push_back(Clock::now());
        measured = true;
        finished_ = pushed_.size() == frames_;
      }
      track.push(measured ? click : silence);
      std::this_thread::sleep_until(next + 10ms);
    }
  }

  const std::size_t frames_;
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> pushed_;
  std::atomic<bool> clicking_{false};
  std::atomic<bool> finished_{false};
  std::jthread thread_;
};

// Reads our received stream of one track, noting when each click comes out of it.
class ClickListener {
 public:
  explicit ClickListener(std::shared_ptr<mr::RemoteAudioStream> stream)
      : thread_([this, stream = std::move(stream)](std::stop_token stop) { run(*stream, stop); }) {}

  bool hearing() const { return frames_ >= 100; }
  std::vector<Clock::time_point> played() const {
    std::lock_guard lock(mutex_);
    return played_;
  }

 private:
  void run(mr::RemoteAudioStream& stream, std::stop_token stop) {
    bool in_click = false;
    while (!stop.stop_requested()) {
      auto frame = stream.next(100ms);
      if (!frame)
        continue;
      const auto now = Clock::now();
      ++frames_;
      const bool loud = std::ranges::any_of(
          frame->samples, [](std::int16_t s) { return std::abs(static_cast<int>(s)) > kDetectLevel; });
      if (loud && !in_click) {
        std::lock_guard lock(mutex_);
        played_.push_back(now);
      }
      in_click = loud;
    }
  }

  mutable std::mutex mutex_;
  std::vector<Clock::time_point> played_;
  std::atomic<int> frames_{0};
  std::jthread thread_;
};

template <class Done>
bool wait_until(Done done, Clock::time_point give_up) {
  while (!done()) {
    if (Clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool report(const char* path, const std::vector<double>& latencies, std::size_t frames) {
  if (latencies.size() < frames) {
    std::fprintf(stderr, "voice_latency: %s: only %zu of %zu frames detected\n", path, latencies.size(),
                 frames);
    return false;
  }
  std::printf("  %-40s median %5.1f ms, p95 %5.1f ms\n", path, percentile(latencies, 0.5),
              percentile(latencies, 0.95));
  return true;
}

int fail(const char* what) {
  std::fprintf(stderr, "voice_latency: %s\n", what);
  return 1;
}

}  // namespace

// Usage: brelk_bench_voice_latency [frames per path]
int main(int argc, char** argv) {
  const std::size_t frames = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : kDefaultFrames;
  if (frames == 0)
    return fail("the number of frames must be a positive number");
  auto server = brelk::mediaserver::MediaServer::start({.api_secret = kSecret});
  if (!server)
    return fail(server.error().chain_text().c_str());
  auto sender = join(**server, "@sender:bench");
  auto receiver = join(**server, "@receiver:bench");
  if (!sender || !receiver)
    return 1;
  NodePeer real_listener = start_peer("voice_path_listener.mjs", **server, "@real-listener:bench", frames);
  NodePeer real_sender = start_peer("voice_path_source.mjs", **server, "@real-sender:bench", frames);
  auto track = sender->publish_audio({});
  if (!track)
    return fail(track.error().chain_text().c_str());
  ClickPlayer player(*track, frames);

  // Everyone hears both senders' silence before the first click.
  const auto give_up = Clock::now() + kSetUpTime;
  std::shared_ptr<mr::RemoteAudioStream> stream;
  while (!stream && Clock::now() < give_up) {
    receiver->next_event(50ms);
    stream = receiver->remote_audio((*track)->sid());
  }
  if (!stream)
    return fail("our receiver got no stream");
  ClickListener listener(stream);
  if (!real_listener.line_starting("hearing @sender:bench") ||
      !real_listener.line_starting("hearing @real-sender:bench") ||
      !wait_until([&] { return listener.hearing(); }, give_up)) {
    return fail("the listeners did not hear the senders");
  }

  // Both senders click at once (the listeners tell the tracks apart).
  player.start_clicks();
  const auto told = receiver->send_data({.payload = "go", .destination_identities = {"@real-sender:bench"}});
  if (!told || !real_sender.line_starting("done"))
    return fail("the SDK's client did not push its clicks");
  if (!wait_until([&] { return player.finished(); }, Clock::now() + frames * kClickSpacing * 10ms + 30s))
    return fail("our clicks were not all pushed");
  std::this_thread::sleep_for(1s);  // the last click's way through
  for (const char* peer : {"@real-sender:bench", "@real-listener:bench"})
    (void)receiver->send_data({.payload = "end", .destination_identities = {peer}});
  if (!real_listener.line_starting("end"))
    return fail("the SDK's listening client did not finish");

  const auto ours_pushed = player.pushed();
  const auto ours_to_ours = latencies(ours_pushed, listener.played());
  const auto ours_to_real =
      latencies(ours_pushed, monotonic_times(real_listener.lines_starting("played @sender:bench ")));
  const auto real_to_real =
      latencies(monotonic_times(real_sender.lines_starting("pushed ")),
                monotonic_times(real_listener.lines_starting("played @real-sender:bench ")));
  std::printf("mediaroom voice latency, pushed to played out (%zu frames each, jitter buffers on):\n",
              frames);
  const bool complete = report("ours to ours", ours_to_ours, frames) &
                        report("ours to the SDK's client", ours_to_real, frames) &
                        report("the SDK's client to itself (reference)", real_to_real, frames);
  if (!complete)
    return 1;
  std::printf("  ours to ours against the reference (medians): %.2f\n",
              percentile(ours_to_ours, 0.5) / percentile(real_to_real, 0.5));
  return 0;
}
