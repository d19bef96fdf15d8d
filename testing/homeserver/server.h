#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/homeserver/world.h"

namespace brelk::homeserver {

// A scripted misbehaviour for requests whose path contains `path_contains` ("" matches all).
struct Fault {
  enum class Kind {
    status,      // answer `status` with `errcode`
    rate_limit,  // 429 M_LIMIT_EXCEEDED with the waits asked for below
    drop,        // close the connection without an answer
    reset,       // reset the connection without an answer
    latency,     // wait `latency`, then answer normally
    lose_reply,  // handle the request, then close the connection instead of answering
    rewrite,  // handle the request, then send `rewrite` of the answer's text (bytes a JSON writer would not)
  };
  Kind kind = Kind::status;
  std::string path_contains{};
  int status = 500;
  std::string errcode = "M_UNKNOWN";
  std::optional<std::int64_t> retry_after_ms = 0;  // the body's retry_after_ms; none: the body names no wait
  bool retry_after_header = false;                 // Retry-After in whole seconds (rounded up) as well
  // Retry-After as an HTTP date: the point in time from which the client may send again.
  std::optional<std::chrono::system_clock::time_point> retry_at{};
  std::chrono::milliseconds latency{0};
  std::function<std::string(std::string)> rewrite{};
  int times = 1;  // requests it applies to; negative: all
  // Called on the server's thread once a request it applied to has been handled, answered or not.
  std::function<void()> handled{};
};

struct ServerOptions {
  std::string server_name = "localhost";
  std::string address = "127.0.0.1";
  unsigned short port = 0;  // 0: an ephemeral port
  // Where the world is kept between runs (restored at start, saved after every change); none: in memory.
  std::optional<std::filesystem::path> world_file{};
};

// The homeserver double over real HTTP (Boost.Beast) on its own thread.
class Server {
 public:
  // Throws when the world file cannot be read or holds no saved world.
  explicit Server(ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  unsigned short port() const;
  std::string base_url() const;
  // True when the world came from the world file (it existed), so it needs no seeding.
  bool restored_world() const;

  void add_fault(Fault fault);
  // Ends every scripted misbehaviour (the server is back).
  void clear_faults();
  // "METHOD /path" of every request answered or dropped so far, in order (query strings left out).
  std::vector<std::string> request_log() const;

  // Runs `action` on the server's thread with its world and returns its result.
  template <class F>
  auto with_world(F action) -> decltype(action(std::declval<World&>())) {
    using R = decltype(action(std::declval<World&>()));
    std::packaged_task<R()> task([&] { return action(world()); });
    auto result = task.get_future();
    post([&task] { task(); });
    return result.get();
  }

  void stop();

 private:
  World& world();
  void post(std::function<void()> work);

  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brelk::homeserver
