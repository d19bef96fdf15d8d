// The fixture of the room tests: clients of the media-room layer on the server double, over loopback.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "base/runtime/clock.h"
#include "platform/mediaroom/media_room.h"
#include "platform/mediaroom/test_support/tone.h"
#include "testing/mediaserver/media_server.h"
#include "testing/mediaserver/patience.h"
#include "testing/mediaserver/token/access_token.h"

namespace brelk::mediaserver {

using namespace std::chrono_literals;
using namespace mediaroom;

// Up to `frames` × 10 ms of what `stream` plays, waiting at most `timeout` for it.
inline std::vector<std::int16_t> listen(RemoteAudioStream& stream, std::size_t frames,
                                        std::chrono::milliseconds timeout = kPatience) {
  std::vector<std::int16_t> heard;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (heard.size() < frames * kSamplesPer10ms && std::chrono::steady_clock::now() < deadline) {
    if (auto f = stream.next(100ms))
      heard.insert(heard.end(), f->samples.begin(), f->samples.end());
  }
  return heard;
}

class RoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = MediaServer::start({.api_secret = "e2e-secret", .speaker_interval = 100ms});
    ASSERT_TRUE(started.has_value()) << started.error().chain_text();
    server_ = std::move(*started);
  }

  std::unique_ptr<MediaRoom> join(const std::string& identity, std::shared_ptr<KeyProvider> keys = nullptr,
                                  bool auto_subscribe = true, const std::string& room_name = "!voice:x",
                                  std::map<std::string, std::string> attributes = {}) {
    const auto token = mint_access_token(
        "brelk-dev", "e2e-secret",
        {.identity = identity, .name = identity, .room = room_name, .attributes = std::move(attributes)},
        std::chrono::system_clock::now(), std::chrono::seconds(600));
    auto room = connect_room(server_->url(), token,
                             {.auto_subscribe = auto_subscribe,
                              .loopback_only = true,
                              .jitter_latency_ms = 20,
                              // A loaded machine can take several times the program's limit to connect.
                              .connect_timeout = kPatience,
                              .key_provider = keys,
                              .clock = clock_});
    EXPECT_TRUE(room.has_value()) << room.error().chain_text();
    return room ? std::move(*room) : nullptr;
  }

  // Waits for the first event of type E that matches `pred`. Events of other kinds are kept, so a
  // later wait still finds what came early.
  template <class E, class Pred>
  std::optional<E> wait_for(MediaRoom& room, Pred pred, std::chrono::milliseconds timeout = kPatience) {
    auto& seen = seen_[&room];
    auto match = [&](const RoomEvent& e) {
      auto* hit = std::get_if<E>(&e);
      return hit && pred(*hit);
    };
    if (auto it = std::find_if(seen.begin(), seen.end(), match); it != seen.end()) {
      E found = std::get<E>(*it);
      seen.erase(it);
      return found;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      auto e = room.next_event(50ms);
      if (!e)
        continue;
      if (match(*e))
        return std::get<E>(*e);
      seen.push_back(std::move(*e));
    }
    return std::nullopt;
  }
  template <class E>
  std::optional<E> wait_for(MediaRoom& room, std::chrono::milliseconds timeout = kPatience) {
    return wait_for<E>(
        room, [](const E&) { return true; }, timeout);
  }

  // Feeds the track in real time (the engine's sources are live) for `frames` × 10 ms.
  static void play(LocalAudioTrack& track, test_support::ToneSource& tone, int frames) {
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
      track.push(tone.next());
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  }

  // Plays a tone on `track` in real time until the returned thread is destroyed.
  static std::jthread play_until_stopped(std::shared_ptr<LocalAudioTrack> track, double frequency = 1000.0) {
    return std::jthread([track = std::move(track), frequency](std::stop_token stop) {
      test_support::ToneSource tone(frequency, 0.5);
      auto next = std::chrono::steady_clock::now();
      while (!stop.stop_requested()) {
        track->push(tone.next());
        next += 10ms;
        std::this_thread::sleep_until(next);
      }
    });
  }

  // Polls `done` until it holds.
  template <class F>
  static bool eventually(F done, std::chrono::milliseconds limit = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // Waits until `count` more packets of `publisher`'s tracks than now have reached the server.
  bool more_packets_from(const std::string& publisher, std::uint64_t count) {
    const auto target = server_->packets_received(publisher) + count;
    return eventually([&] { return server_->packets_received(publisher) >= target; });
  }

  // Publishes a 1 kHz tone from `from`, playing `frames` × 10 ms on `player`, and waits until `to` has
  // subscribed to it. Null (with a failure recorded) when either step fails.
  std::shared_ptr<LocalAudioTrack> publish_tone(MediaRoom& from, MediaRoom& to, std::jthread& player,
                                                int frames) {
    auto track = from.publish_audio({});
    EXPECT_TRUE(track.has_value()) << track.error().chain_text();
    if (!track)
      return nullptr;
    player = std::jthread([track = *track, frames] {
      test_support::ToneSource tone(1000.0, 0.5);
      play(*track, tone, frames);
    });
    EXPECT_TRUE(wait_for<event::TrackSubscribed>(to));
    return *track;
  }

  static std::vector<std::int16_t> drain(RemoteAudioStream& stream) {
    std::vector<std::int16_t> out;
    while (auto f = stream.try_next())
      out.insert(out.end(), f->samples.begin(), f->samples.end());
    return out;
  }

  std::unique_ptr<MediaServer> server_;
  std::map<MediaRoom*, std::vector<RoomEvent>> seen_;
  // The clock joins give their rooms (none: the machine's).
  rt::Clock* clock_ = nullptr;
};

}  // namespace brelk::mediaserver
