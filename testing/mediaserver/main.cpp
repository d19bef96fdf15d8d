// Runs the media-room server double until interrupted.
// Usage: brelk-mediaserver [--port N] [--bind ADDR] [--api-key KEY]; the API secret is read from
// BRELK_MEDIASERVER_SECRET so it never shows in the process list.
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "base/env/env.h"
#include "testing/mediaserver/media_server.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) {
  g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
  brelk::mediaserver::MediaServerSettings settings;
  settings.loopback_ice = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--port") {
      settings.port = static_cast<std::uint16_t>(std::stoi(value));
    } else if (flag == "--bind") {
      settings.bind_address = value;
    } else if (flag == "--api-key") {
      settings.api_key = value;
    } else {
      std::fprintf(stderr, "brelk-mediaserver: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  settings.api_secret = brelk::env::get("BRELK_MEDIASERVER_SECRET").value_or("");
  auto server = brelk::mediaserver::MediaServer::start(settings);
  if (!server) {
    std::fprintf(stderr, "brelk-mediaserver: %s\n", server.error().chain_text().c_str());
    return 1;
  }
  std::printf("%s\n", (*server)->url().c_str());
  std::fflush(stdout);
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  while (!g_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}
