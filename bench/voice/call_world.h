#pragma once

// What the call benches run through: the homeserver double with a call token service for the
// media-server double, both on loopback, and two signed-in devices sharing an encrypted room.

#include <unistd.h>

#include <algorithm>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/voice/test_call_device.h"

namespace brelk::bench {

// The value below which `share` of the values lie (0.5: the median).
inline double percentile(std::vector<double> values, double share) {
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// The count the bench was asked for as its first argument, or `fallback` without one; 0 when it is no
// positive number.
inline std::size_t count_argument(int argc, char** argv, std::size_t fallback) {
  if (argc < 2) {
    return fallback;
  }
  char* end = nullptr;
  const unsigned long long value = std::strtoull(argv[1], &end, 10);
  return end != argv[1] && *end == '\0' ? static_cast<std::size_t>(value) : 0;
}

// Polls `done` every 20 ms for at most `limit`; its last answer.
template <class F>
bool wait_until(F done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

struct CallWorld {
  homeserver::Server server;
  std::unique_ptr<mediaserver::MediaServer> media;
  std::filesystem::path folder;
  boost::asio::thread_pool pool{4};
  std::shared_ptr<http::Client> http = std::make_shared<http::Client>(pool.get_executor());

  ~CallWorld() {
    pool.join();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// None (with the reason on standard error, after `bench: `) when the media server does not start.
// `audio_jitter`: each forwarded audio packet is held back by up to this much.
inline std::unique_ptr<CallWorld> start_call_world(const char* bench,
                                                   std::chrono::milliseconds audio_jitter = {}) {
  auto world = std::make_unique<CallWorld>();
  auto media = mediaserver::MediaServer::start({.api_secret = "bench-secret", .audio_jitter = audio_jitter});
  if (!media) {
    std::fprintf(stderr, "%s: %s\n", bench, media.error().chain_text().c_str());
    return nullptr;
  }
  world->media = std::move(*media);
  world->server.with_world([&](homeserver::World& w) {
    w.add_media_service("main",
                        {.url = world->media->url(), .api_key = "brelk-dev", .api_secret = "bench-secret"});
    return 0;
  });
  world->folder =
      std::filesystem::temp_directory_path() / (std::string(bench) + "-" + std::to_string(::getpid()));
  return world;
}

// `owner` makes an encrypted room, `guest` joins it, and both sync and go on syncing; none when that fails.
inline std::optional<std::string> shared_encrypted_room(voice::testing::CallDevice& owner,
                                                        voice::testing::CallDevice& guest) {
  auto room = owner.run(owner.client()->create_room(
      nlohmann::json{{"invite", {guest.user_id()}},
                     {"initial_state", nlohmann::json::array({voice::testing::kEncryptedRoom})}}));
  if (!room || !guest.run(guest.client()->join(*room))) {
    return std::nullopt;
  }
  for (auto* device : {&owner, &guest}) {
    device->sync();
    device->start_syncing();
  }
  return *room;
}

}  // namespace brelk::bench
