// The homeserver double as a program: seeds a demo world and serves it until SIGINT or SIGTERM.
// Usage: brelk-homeserver [--port N] [--address A] [--server-name NAME] [--empty] [--media-url URL]
//                         [--world-file PATH]
// With --world-file the world is kept in that file: restored from it at start (a world found there is not
// seeded again) and saved after every change; without it the world lives in memory.
// The demo users' password comes from BRELK_DEMO_PASSWORD (default "demo"). With --media-url the call
// token service hands out tokens for that media-server double, signed with BRELK_MEDIASERVER_SECRET (read
// from the environment so that it never shows in the process list) and the double's key "brelk-dev".

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/env/env.h"
#include "testing/homeserver/demo_world.h"
#include "testing/homeserver/server.h"

int main(int argc, char** argv) {
  brelk::homeserver::ServerOptions options;
  options.port = 8008;
  bool seed = true;
  std::optional<std::string> media_url;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--port" && has_value) {
      options.port = static_cast<unsigned short>(std::atoi(argv[++i]));
    } else if (arg == "--address" && has_value) {
      options.address = argv[++i];
    } else if (arg == "--server-name" && has_value) {
      options.server_name = argv[++i];
    } else if (arg == "--empty") {
      seed = false;
    } else if (arg == "--media-url" && has_value) {
      media_url = argv[++i];
    } else if (arg == "--world-file" && has_value) {
      options.world_file = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--port N] [--address A] [--server-name NAME] [--empty] [--media-url URL] "
                   "[--world-file PATH]\n",
                   argv[0]);
      return 2;
    }
  }

  // Blocked before the server's thread starts, so only sigwait below sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    brelk::homeserver::Server server(options);
    if (media_url) {
      const auto secret = brelk::env::get("BRELK_MEDIASERVER_SECRET");
      if (!secret || secret->empty()) {
        std::fprintf(stderr, "homeserver: --media-url needs BRELK_MEDIASERVER_SECRET\n");
        return 2;
      }
      server.with_world([&](brelk::homeserver::World& world) {
        world.add_media_service("main", {.url = *media_url, .api_key = "brelk-dev", .api_secret = *secret});
        return 0;
      });
    }
    const bool restored = server.restored_world();
    if (seed && !restored) {
      const std::string password = brelk::env::get("BRELK_DEMO_PASSWORD").value_or("demo");
      server.with_world([&](brelk::homeserver::World& world) {
        brelk::homeserver::seed_demo_world(world, password);
        return 0;
      });
    }
    std::fprintf(stderr, "homeserver: listening on http://%s:%u (server name %s)%s%s%s\n",
                 options.address.c_str(), server.port(), options.server_name.c_str(),
                 seed && !restored ? ", demo users alice, bob, carol" : "",
                 restored ? ", the world restored from " : "", restored ? options.world_file->c_str() : "");
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "homeserver: %s\n", error.what());
    return 1;
  }
  return 0;
}
