// Runs the media-room server double until interrupted.
// Usage: brelk-mediaserver [--port N] [--bind ADDR] [--api-key KEY]; the API secret is read from
// BRELK_MEDIASERVER_SECRET so it never shows in the process list. Each line on standard input is a test
// hook (control_line.h), answered on standard output with "ok: <line>" or "error: <why>".
#include <poll.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/env/env.h"
#include "base/log/filter.h"
#include "base/log/subscriber.h"
#include "base/log/writer.h"
#include "testing/mediaserver/control_line.h"
#include "testing/mediaserver/media_server.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) {
  g_stop = 1;
}

// Standard error only (a double keeps no log file): its own lines and warnings, or what BRELK_LOG asks.
void log_to_stderr() {
  const auto report = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  const auto directives = brelk::env::get(brelk::log::kFilterVariable);
  auto filter = brelk::log::Filter::parse(directives.value_or("warn,brelk_mediaserver=info"), report);
  auto writer = std::make_shared<brelk::log::LogWriter>(STDERR_FILENO, std::nullopt);
  if (auto installed = brelk::log::install_global(
          std::make_unique<brelk::log::Subscriber>(std::move(filter), std::move(writer)));
      !installed) {
    std::fprintf(stderr, "brelk-mediaserver: %s\n", installed.error().chain_text().c_str());
  }
}

// Runs the complete lines that came on standard input; false once it has ended.
bool read_control_lines(brelk::mediaserver::MediaServer& server, std::string& pending) {
  std::array<char, 512> chunk{};
  const ssize_t got = read(STDIN_FILENO, chunk.data(), chunk.size());
  if (got <= 0)
    return false;
  pending.append(chunk.data(), static_cast<std::size_t>(got));
  for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (auto parsed = brelk::mediaserver::parse_control_line(line)) {
      brelk::mediaserver::apply_control_line(server, *parsed);
      std::printf("ok: %s\n", line.c_str());
    } else {
      std::printf("error: %s\n", parsed.error().message().c_str());
    }
    std::fflush(stdout);
  }
  return true;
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
  log_to_stderr();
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
  bool reading = true;
  std::string pending;
  while (!g_stop) {
    if (!reading) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
    if (poll(&input, 1, 100) > 0)
      reading = read_control_lines(**server, pending);
  }
  return 0;
}
