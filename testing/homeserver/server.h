#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "testing/homeserver/world.h"

namespace brelk::homeserver {

// A scripted misbehaviour for requests whose path contains `path_contains` ("" matches all).
struct Fault {
  enum class Kind {
    status,      // answer `status` with `errcode`
    rate_limit,  // 429 M_LIMIT_EXCEEDED with retry_after_ms (and a Retry-After header when asked)
    drop,        // close the connection without an answer
    reset,       // reset the connection without an answer
    latency,     // wait `latency`, then answer normally
    lose_reply,  // handle the request, then close the connection instead of answering
  };
  Kind kind = Kind::status;
  std::string path_contains{};
  int status = 500;
  std::string errcode = "M_UNKNOWN";
  std::int64_t retry_after_ms = 0;
  bool retry_after_header = false;
  std::chrono::milliseconds latency{0};
  int times = 1;  // requests it applies to; negative: all
};

struct ServerOptions {
  std::string server_name = "localhost";
  std::string address = "127.0.0.1";
  unsigned short port = 0;  // 0: an ephemeral port
};

// The homeserver double over real HTTP (Boost.Beast) on its own thread.
class Server {
 public:
  explicit Server(ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  unsigned short port() const;
  std::string base_url() const;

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
