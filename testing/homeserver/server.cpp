/*
 * Serves a `World` over real HTTP from one background thread that runs an io_context. A coroutine
 * per connection reads a request, lets a scripted fault interfere, turns the request into a `Call`
 * for the world, and writes the reply or closes the socket. A request with nothing to report yet
 * sleeps on a timer until the world changes or its deadline passes. Once started, the world and
 * the timers belong to that thread and need no lock, so outside work has to go through `post`; the
 * fault list and the request log are shared with callers under a mutex.
 */
#include "testing/homeserver/server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "testing/homeserver/world_file.h"

namespace brelk::homeserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;

namespace {

// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string http_date(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

}  // namespace

class Server::Impl {
 public:
  // Everything before the thread's creation runs without a lock because nothing else can see the
  // world yet. The acceptor is bound first, since `base_url` reads the real port from it: with
  // port 0 the system has picked one by then.
  explicit Impl(ServerOptions options)
      : world_(options.server_name),
        acceptor_(io_, {asio::ip::make_address(options.address), options.port}),
        delayed_timer_(io_) {
    if (options.world_file) {
      world_file_.emplace(*options.world_file);
      auto loaded = world_file_->load(world_);
      if (!loaded)
        throw std::runtime_error(loaded.error().chain_text());
      restored_ = *loaded;
    }
    world_.set_base_url(base_url());
    // Wakes the parked long-polls. Cancelling merely queues their completions, so no coroutine
    // resumes and erases its entry from `waiters_` while this loop walks the set.
    world_.set_on_change([this] {
      for (auto* waiter : waiters_)
        waiter->cancel();
    });
    // Spawned before the thread starts, because `run` returns at once when the context has no
    // work.
    asio::co_spawn(io_, accept(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Impl() { stop(); }

  // Can be called repeatedly: after the first join the thread is no longer joinable and the rest
  // is skipped. On the server's own thread it merely ends the event loop, since a thread cannot
  // join itself, and leaves the join and the save to a later call.
  void stop() {
    io_.stop();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
      thread_.join();
      save();  // the server's thread is gone: nothing else touches the world now
    }
  }

  bool restored() const { return restored_; }

  unsigned short port() const { return acceptor_.local_endpoint().port(); }

  // The bound address; a wildcard one is reached over loopback.
  std::string base_url() const {
    const auto endpoint = acceptor_.local_endpoint();
    const auto address = endpoint.address();
    std::string host = address.is_unspecified() ? "127.0.0.1" : address.to_string();
    if (address.is_v6() && !address.is_unspecified())
      host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(endpoint.port());
  }
  World& world() { return world_; }
  void post(std::function<void()> work) {
    // The save follows the work, so a `with_world` caller, released as soon as its task completes,
    // may continue before the file is written.
    asio::post(io_, [this, work = std::move(work)] {
      work();
      save();
    });
  }

  void add_fault(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
  }

  void clear_faults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
  }

  std::vector<std::string> request_log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  using Request = bhttp::request<bhttp::string_body>;
  using Response = bhttp::response<bhttp::string_body>;

  asio::awaitable<void> accept() {
    for (;;) {
      auto socket = co_await acceptor_.async_accept(asio::use_awaitable);
      asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
  }

  // Picks the first matching fault in the order they were added and uses up one of its turns: with
  // `times` 3 the third match removes it, while a negative count is left as it is. The fault is
  // copied before the erase, which invalidates the iterator.
  std::optional<Fault> take_fault(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      if (!it->path_contains.empty() && path.find(it->path_contains) == std::string::npos)
        continue;
      Fault fault = *it;
      if (it->times > 0 && --it->times == 0)
        faults_.erase(it);
      return fault;
    }
    return std::nullopt;
  }

  static Call to_call(const Request& request) {
    Call call;
    call.method = std::string(request.method_string());
    // A target that does not parse leaves path and query empty. A repeated parameter keeps its
    // last value.
    auto target = boost::urls::parse_origin_form(request.target());
    if (target) {
      for (auto segment : target->segments())
        call.path.push_back(segment);
      for (auto param : target->params())
        call.query[param.key] = param.value;
    }
    // A bearer header wins over the query parameter. When the second path segment is `federation`,
    // the parameter gives no token but stays in `query`.
    if (auto auth = request[bhttp::field::authorization]; auth.starts_with("Bearer ")) {
      call.access_token = std::string(auth.substr(7));
    } else if (call.query.contains("access_token") &&
               !(call.path.size() >= 2 && call.path[1] == "federation")) {
      call.access_token = call.query["access_token"];
    }
    call.content_type = std::string(request[bhttp::field::content_type]);
    call.raw_body = request.body();
    return call;
  }

  Response to_response(const Reply& reply, unsigned version) {
    Response response{static_cast<bhttp::status>(reply.status), version};
    if (reply.raw) {
      if (!reply.content_type.empty()) {  // a page served without a type has none
        response.set(bhttp::field::content_type, reply.content_type);
      }
      response.body() = *reply.raw;
    } else {
      response.set(bhttp::field::content_type, "application/json");
      response.body() = reply.body.dump();
    }
    // Applied last, and `set` replaces: a reply header can override the content type above, and of
    // two entries with one name the later stands.
    for (const auto& [name, value] : reply.headers)
      response.set(name, value);
    return response;
  }

  // Keeps the world file up to date on the serving thread after each request; it writes only what the
  // request changed (a large upload's bytes once, to a file of their own), so the other connections wait
  // no longer than that. A failed write is told and tried again at the next request.
  void save() {
    if (!world_file_)
      return;
    if (auto saved = world_file_->save(world_); !saved)
      std::fprintf(stderr, "homeserver: %s\n", saved.error().chain_text().c_str());
  }

  // Fires what is due and arms the one timer for the next wait. Rearming aborts a pending wait,
  // whose handler then sees an error and does nothing, so frequent calls do not pile up timers.
  void reschedule_delayed() {
    auto next = world_.fire_due_delayed_events();
    if (!next)
      return;
    delayed_timer_.expires_after(std::chrono::milliseconds(*next));
    delayed_timer_.async_wait([this](boost::system::error_code ec) {
      if (!ec) {
        reschedule_delayed();
        save();
      }
    });
  }

  // No reply: the connection is closed, with a reset when `reset` is set.
  asio::awaitable<std::optional<Reply>> answer(const Request& request, bool& reset) {
    const std::string path = std::string(request.target().substr(0, request.target().find('?')));
    {
      // The inner scope releases the mutex before `take_fault` locks it again; holding it across
      // that call would deadlock.
      std::lock_guard lock(mutex_);
      log_.push_back(std::string(request.method_string()) + " " + path);
    }
    bool lose_reply = false;
    std::function<std::string(std::string)> rewrite;
    std::function<void()> handled;
    if (auto fault = take_fault(path)) {
      // Kept until the world has replied, so the kinds that return inside the switch below never
      // call it.
      handled = fault->handled;
      switch (fault->kind) {
        case Fault::Kind::lose_reply:
          lose_reply = true;
          break;
        case Fault::Kind::rewrite:
          rewrite = fault->rewrite;
          break;
        case Fault::Kind::drop:
          co_return std::nullopt;
        case Fault::Kind::reset:
          reset = true;
          co_return std::nullopt;
        case Fault::Kind::latency: {
          asio::steady_timer timer(io_, fault->latency);
          co_await timer.async_wait(asio::use_awaitable);
          break;
        }
        case Fault::Kind::status:
          co_return error_reply(fault->status, fault->errcode, "Injected failure");
        case Fault::Kind::rate_limit: {
          auto reply = error_reply(429, "M_LIMIT_EXCEEDED", "Too Many Requests");
          if (fault->retry_after_ms) {
            reply.body["retry_after_ms"] = *fault->retry_after_ms;
          }
          // Rounds up so the client is not told to come back too early: 1500 ms gives (1500 + 999)
          // / 1000 = 2 seconds.
          if (fault->retry_after_header) {
            reply.headers.emplace_back("Retry-After",
                                       std::to_string((fault->retry_after_ms.value_or(0) + 999) / 1000));
          }
          if (fault->retry_at) {
            reply.headers.emplace_back("Retry-After", http_date(*fault->retry_at));
          }
          co_return reply;
        }
      }
    }

    Call call = to_call(request);
    // Media uploads carry raw bytes; every other body (key uploads included) is JSON.
    const bool is_upload =
        path.find("/media/") != std::string::npos && path.find("/upload") != std::string::npos;
    if (!is_upload && !request.body().empty()) {
      // With exceptions turned off, bad text yields a discarded value instead of a throw.
      call.body = json::parse(request.body(), nullptr, false);
      if (call.body.is_discarded())
        co_return error_reply(400, "M_NOT_JSON", "Content not JSON.");
    }
    std::int64_t timeout_ms = 0;
    // A missing or non-numeric time-out counts as 0, and with zero or less the deadline has passed
    // by the first check, so the request does not wait.
    if (call.query.contains("timeout")) {
      try {
        timeout_ms = std::stoll(call.query["timeout"]);
      } catch (...) {
        timeout_ms = 0;
      }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Asks the world afresh on each pass. With timeout=50 an idle sync is parked, wakes after 50
    // ms, and is then handled with `may_wait` false.
    for (;;) {
      const bool may_wait = std::chrono::steady_clock::now() < deadline;
      auto reply = world_.handle(call, may_wait);
      reschedule_delayed();
      save();
      if (reply && handled)
        handled();
      // The world has already acted and the save has run, so the client loses the answer but not
      // the effect.
      if (reply && lose_reply)
        co_return std::nullopt;
      if (reply && rewrite) {
        if (!reply->raw) {
          reply->raw = reply->body.dump();
          reply->content_type = "application/json";
        }
        reply->raw = rewrite(std::move(*reply->raw));
      }
      if (reply)
        co_return reply;
      // A long-poll: sleep until something changes or the time-out passes.
      asio::steady_timer timer(io_, deadline);
      // Nothing suspends between the attempt above and this insert, so no other request can change
      // the world unnoticed in between. The set holds the address of a local, which must be erased
      // before the timer goes out of scope.
      waiters_.insert(&timer);
      boost::system::error_code ec;
      // A cancelled wait arrives in `ec` instead of as an exception that would end the connection;
      // being woken and timing out both lead to another pass.
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      waiters_.erase(&timer);
    }
  }

  asio::awaitable<void> serve(asio::ip::tcp::socket socket) {
    beast::flat_buffer buffer;
    try {
      for (;;) {
        bhttp::request_parser<bhttp::string_body> parser;
        // Raises Beast's default limit for large uploads; a body above 256 MiB fails the read and
        // ends the connection.
        parser.body_limit(256 * 1024 * 1024);
        co_await bhttp::async_read(socket, buffer, parser, asio::use_awaitable);
        Request request = parser.release();
        bool reset = false;
        auto reply = co_await answer(request, reset);
        if (!reply) {
          if (reset) {
            // A linger time of zero makes the close send a reset, so it has to be set before
            // `close`.
            socket.set_option(asio::socket_base::linger(true, 0));
          }
          socket.close();
          co_return;
        }
        Response response = to_response(*reply, request.version());
        response.keep_alive(request.keep_alive());
        response.prepare_payload();
        co_await bhttp::async_write(socket, response, asio::use_awaitable);
        if (!request.keep_alive())
          break;
      }
    } catch (const std::exception&) {
      // The client went away.
    }
  }

  World world_;
  std::optional<WorldFile> world_file_;
  bool restored_ = false;
  // Declared before the acceptor and the timer, which are bound to it and must be destroyed first.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer delayed_timer_;
  std::set<asio::steady_timer*> waiters_;
  // Guards `faults_` and `log_`; mutable so that the const `request_log` can lock it.
  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
  std::vector<std::string> log_;
  std::thread thread_;
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Server::~Server() = default;
unsigned short Server::port() const {
  return impl_->port();
}
std::string Server::base_url() const {
  return impl_->base_url();
}
bool Server::restored_world() const {
  return impl_->restored();
}
void Server::add_fault(Fault fault) {
  impl_->add_fault(std::move(fault));
}
void Server::clear_faults() {
  impl_->clear_faults();
}
std::vector<std::string> Server::request_log() const {
  return impl_->request_log();
}
World& Server::world() {
  return impl_->world();
}
void Server::post(std::function<void()> work) {
  impl_->post(std::move(work));
}
void Server::stop() {
  impl_->stop();
}

}  // namespace brelk::homeserver
