/*
 * Runs HTTP requests on one libcurl multi handle driven by Asio. Client::send() posts the request
 * to the Engine's strand and awaits a one-slot channel; there add() sets up a Transfer, and curl's
 * callbacks say which sockets and which timeout to wait for. When a wait ends, act() lets curl go
 * on and collect_finished() turns completed transfers into a response or an error, which finish()
 * sends back. While the engine runs, the multi handle and both maps are used on the strand, so
 * they need no lock.
 */
#include "platform/http/client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <charconv>
#include <mutex>
#include <unordered_map>

#include "base/build_info.h"
#include "base/net/openssl_at_exit.h"
#include "base/net/tls_policy.h"
#include "platform/http/curl_failure.h"

namespace brelk::http {

namespace asio = boost::asio;

namespace {

// Carries one transfer's outcome from the engine's strand back to the waiting caller.
using Reply = asio::experimental::concurrent_channel<void(boost::system::error_code, Result<Response>)>;

// Before main, so it comes ahead of every use of OpenSSL.
[[maybe_unused]] const bool kOpenSslStateKept = net::keep_openssl_state_at_exit();

// Several clients may be created at once; call_once makes the others wait until the one
// initialisation is done.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string default_user_agent() {
  return std::string(build::kProductName) + "/" + build::kVersion;
}

// These three methods count as having a body even when it is empty, so that a length of zero is
// sent with them.
bool has_request_body(std::string_view method, const std::string& body) {
  return !body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
}

// Parses one header line; a status line starts a new header block (redirects, proxy CONNECT).
void take_header_line(Response& response, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  if (line.empty())
    return;
  if (line.starts_with("HTTP/")) {
    response.headers.clear();
    response.reason.clear();
    auto first_space = line.find(' ');
    if (first_space == std::string_view::npos)
      return;
    // "HTTP/1.1 404 Not Found" gives status 404 and reason "Not Found"; "HTTP/2 200" has no second
    // space, so its reason stays empty. A status that is no number becomes 0.
    auto rest = line.substr(first_space + 1);
    int status = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), status);
    response.status = status;
    auto second_space = rest.find(' ');
    if (second_space != std::string_view::npos)
      response.reason = std::string(rest.substr(second_space + 1));
    return;
  }
  // Only the first colon splits, so "Host: a:80" gives "Host" and "a:80". A line without a colon
  // is dropped, and repeated names are kept as separate entries in order of arrival.
  auto colon = line.find(':');
  if (colon == std::string_view::npos)
    return;
  auto value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.remove_prefix(1);
  response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
}

std::unexpected<Error> cancelled() {
  return fail(Error("cancelled").with_kind(TransportFailure{TransportFailure::Cause::cancelled}));
}

std::unexpected<Error> not_sent(std::string detail, TransportFailure failure = {}) {
  return fail(Error("error sending request: " + detail).with_kind(failure));
}

}  // namespace

// Posted work and socket waits hold a shared pointer to the engine, so it can outlive its Client
// until they have run. It must therefore be created by make_shared, and shared_from_this() cannot
// be used in the constructor or destructor.
class Client::Engine : public std::enable_shared_from_this<Engine> {
 public:
  Engine(asio::any_io_executor executor, ClientOptions options)
      : strand_(asio::make_strand(std::move(executor))), timer_(strand_), options_(std::move(options)) {
    init_curl_once();
    net::log_tls_policy();
    if (options_.user_agent.empty())
      options_.user_agent = default_user_agent();
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::on_socket_change);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::on_timer_change);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    // Lets concurrent HTTP/2 requests to one host share a connection.
    if (options_.http2)
      curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  }

  ~Engine() {
    // An easy handle must leave the multi handle before ~Transfer cleans it up.
    for (auto& [easy, transfer] : transfers_)
      curl_multi_remove_handle(multi_, easy);
    transfers_.clear();
    // curl closes its own sockets; the descriptors must let go of them first.
    for (auto& [fd, watch] : watches_)
      release(*watch);
    watches_.clear();
    // Cleaning up closes pooled connections; with the callbacks unset, curl no longer calls into
    // an engine that is being destroyed.
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
    curl_multi_cleanup(multi_);
  }

  // Does no more than post, so it may be called from any thread.
  void start(Request request, std::shared_ptr<Reply> reply) {
    asio::post(strand_,
               [self = shared_from_this(), request = std::move(request), reply = std::move(reply)]() mutable {
                 self->add(std::move(request), std::move(reply));
               });
  }

  // The caller stopped waiting: the transfer goes.
  void abandon(std::shared_ptr<Reply> reply) {
    // Posted after start()'s work on the same strand, so the transfer has been added by the time
    // this runs. If it has already finished, nothing matches and nothing happens.
    asio::post(strand_, [self = shared_from_this(), reply = std::move(reply)] {
      for (auto& [easy, transfer] : self->transfers_) {
        if (transfer->reply == reply) {
          // finish() erases the entry the loop stands on, so the loop must end here.
          self->finish(easy, cancelled());
          return;
        }
      }
    });
  }

  void shut_down() {
    asio::dispatch(strand_, [self = shared_from_this()] {
      // Set first, so a request still queued behind this one is answered as cancelled by add().
      self->closed_ = true;
      // Each finish() erases an entry, which would break a range loop; taking the first until none
      // is left does not.
      while (!self->transfers_.empty()) {
        self->finish(self->transfers_.begin()->first, cancelled());
      }
      self->timer_.cancel();
      // Idle pooled connections may still be watched; their waits must not keep the engine alive.
      for (auto& [fd, watch] : self->watches_)
        self->release(*watch);
      self->watches_.clear();
    });
  }

 private:
  // One request in progress. curl keeps pointers to this object, its error buffer and its request
  // body, so it stays at one heap address until its easy handle is cleaned up.
  struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Request request;
    Response response;
    char error[CURL_ERROR_SIZE] = {};
    std::shared_ptr<Reply> reply;
    bool too_large = false;
    bool too_slow = false;
    bool address_refused = false;
    bool length_checked = false;
    bool through_proxy = false;
    curl_off_t reported_sent = 0;
    // When the answer's first byte came, and how many of its bytes (headers and body) came since.
    std::optional<std::chrono::steady_clock::time_point> answer_began;
    std::size_t answer_bytes = 0;

    ~Transfer() {
      curl_slist_free_all(headers);
      if (easy)
        curl_easy_cleanup(easy);
    }
  };

  // One socket that curl asked to have watched. The map and the pending handlers share it, so a
  // handler that runs after removal still finds it and stops at `gone`. `wanted` is curl's latest
  // request; `reading` and `writing` mark waits already under way, at most one in each direction.
  struct Watch {
    explicit Watch(asio::strand<asio::any_io_executor>& strand) : descriptor(strand) {}
    asio::posix::stream_descriptor descriptor;
    int wanted = 0;
    bool reading = false;
    bool writing = false;
    bool gone = false;
    bool check_posted = false;
  };

  // Refuses, before connecting, a peer address the request does not allow.
  static curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    // curl calls this with a resolved address for each connection it opens, redirects included, so
    // the check applies to the address really used and not to the host name.
    auto& transfer = *static_cast<Transfer*>(user);
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    if (address->family == AF_INET) {
      raw = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
    } else if (address->family == AF_INET6) {
      raw = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
    }
    // An address family other than IPv4 and IPv6 leaves `raw` null and is refused too.
    if (raw == nullptr || inet_ntop(address->family, raw, text, sizeof text) == nullptr ||
        !transfer.request.allow_address(text)) {
      transfer.address_refused = true;
      return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype, address->protocol);
  }

  static CURLcode on_ssl_context(CURL*, void* context, void*) {
    return net::apply_tls_policy(static_cast<SSL_CTX*>(context)) ? CURLE_OK : CURLE_SSL_CIPHER;
  }

  // curl hands over the body decompressed, so the limit holds for what an answer unpacks to.
  // An answer declaring more than the limit, as sent, is refused before its body is waited for.
  static bool declares_too_much(const Transfer& transfer) {
    const auto& limit = transfer.request.max_body;
    // With a content encoding the declared length counts packed bytes and says nothing certain
    // about the unpacked size; with `cut_body` the start of a long answer is wanted anyway.
    if (!limit || transfer.request.cut_body || transfer.response.header("content-encoding")) {
      return false;
    }
    const auto declared = transfer.response.header("content-length");
    std::uint64_t length = 0;
    return declared &&
           std::from_chars(declared->data(), declared->data() + declared->size(), length).ec == std::errc() &&
           length > *limit;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const auto& limit = transfer.request.max_body;
    transfer.answer_bytes += length;
    // By the first piece of the body the answer's headers are complete, so one check is enough.
    if (!transfer.length_checked) {
      transfer.length_checked = true;
      if (declares_too_much(transfer)) {
        transfer.too_large = true;
        return 0;
      }
    }
    // With a limit of 100 and 90 bytes stored, 10 more pass and 11 end the transfer; with
    // `cut_body` the first 10 of those are still kept. The min() stops the unsigned subtraction
    // from wrapping.
    if (limit && length > *limit - std::min(*limit, transfer.response.body.size())) {
      if (transfer.request.cut_body) {
        transfer.response.body.append(data, *limit - std::min(*limit, transfer.response.body.size()));
      }
      // curl will report a plain write error; this flag tells collect_finished() the real cause.
      transfer.too_large = true;
      return 0;  // ends the transfer
    }
    transfer.response.body.append(data, length);
    return length;
  }

  // curl also calls this while no data moves, so an answer that has stalled completely is still
  // measured against the minimum rate.
  static int on_transfer_info(void* user, curl_off_t, curl_off_t, curl_off_t total, curl_off_t sent) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.request.upload_progress && sent > transfer.reported_sent) {
      transfer.reported_sent = sent;
      transfer.request.upload_progress(static_cast<std::uint64_t>(sent), static_cast<std::uint64_t>(total));
    }
    if (answer_too_slow(transfer)) {
      transfer.too_slow = true;
      return 1;  // ends the transfer
    }
    return 0;
  }

  // Through a proxy, only a finished TLS handshake shows the host itself was reached; without one, the
  // connection does. A reused connection was made (and its handshake done) by an earlier transfer.
  static bool server_reached(CURL* easy, const Transfer& transfer) {
    curl_off_t connected = 0;
    curl_off_t tls_done = 0;
    long new_connections = 0;
    char* address = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
    curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &tls_done);
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &new_connections);
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &address);
    // No new connection is not enough: a failed name lookup makes none either. Only a known peer
    // address shows that an existing connection was used.
    const bool reused = new_connections == 0 && address != nullptr && *address != '\0';
    if (transfer.through_proxy) {
      return tls_done > 0 || (reused && transfer.request.url.starts_with("https:"));
    }
    return connected > 0 || reused;
  }

  static bool answer_too_slow(const Transfer& transfer) {
    const auto& rate = transfer.request.minimum_rate;
    // The time a server takes before its first header byte does not count.
    if (!rate || !transfer.answer_began) {
      return false;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - *transfer.answer_began);
    // Compares the average since the answer began, multiplied out to stay in integers. With 1000
    // bytes per second and a grace of 5000 ms, an answer 6000 ms old needs 6000 bytes: 5999 is too
    // slow, 6000 passes.
    return elapsed >= rate->grace &&
           transfer.answer_bytes * 1000 < rate->bytes_per_second * static_cast<std::size_t>(elapsed.count());
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.answer_began) {
      transfer.answer_began = std::chrono::steady_clock::now();
    }
    transfer.answer_bytes += size * count;
    take_header_line(transfer.response, std::string_view(data, size * count));
    return size * count;
  }

  void add(Request request, std::shared_ptr<Reply> reply) {
    if (closed_) {
      reply->try_send(boost::system::error_code(), cancelled());
      return;
    }
    auto transfer = std::make_unique<Transfer>();
    // Moved in before configure(), because curl is given pointers into the stored request.
    transfer->request = std::move(request);
    transfer->reply = std::move(reply);
    transfer->easy = curl_easy_init();
    if (!transfer->easy) {
      transfer->reply->try_send(boost::system::error_code(), not_sent("could not start a transfer"));
      return;
    }
    configure(*transfer);
    CURL* easy = transfer->easy;
    // Stored before curl gets the handle, so that finish() can find the transfer if adding it
    // fails. `easy` was copied out because `transfer` is moved from here.
    transfers_.emplace(easy, std::move(transfer));
    if (auto code = curl_multi_add_handle(multi_, easy); code != CURLM_OK) {
      finish(easy, not_sent(curl_multi_strerror(code)));
    }
  }

  void configure(Transfer& transfer) {
    CURL* easy = transfer.easy;
    const Request& request = transfer.request;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Keeps curl from using signals for timeouts, which are process-wide and do not suit a program
    // with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Holds redirects to the same two schemes, so an answer cannot send the transfer to, say, a
    // local file.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // Every TLS context gets the program's one policy (suites, versions, key-exchange groups).
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Engine::on_ssl_context);
    if (!options_.trusted_roots.empty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, options_.trusted_roots.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     options_.http2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1);
    if (request.timeout) {
      // Zero means "no limit" to curl, so a timeout of zero is raised to 1 ms.
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                       static_cast<long>(std::max<long long>(1, request.timeout->count())));
    }
    if (request.stall_limit) {
      // Ends a transfer that stays below one byte per second for the whole stall limit. A time of
      // zero would turn the check off, hence the minimum of 1.
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                       static_cast<long>(std::max<long long>(1, request.stall_limit->count())));
    }

    // Always set, so curl never reads proxy variables on its own behind the environment accessor.
    auto proxy = request.allow_address ? ProxyChoice{} : choose_proxy(options_.proxy, request.url);
    // A request with `allow_address` gets the default choice instead of a configured proxy, since
    // the check would otherwise see the proxy's address and not the server's.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str());
    transfer.through_proxy = !proxy.proxy.empty();
    // The proxy's answer to the tunnel request is no part of the answer: its headers would start the
    // answer's clock before the long-poll's wait.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (request.allow_address) {
      curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Engine::on_open_socket);
      curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &transfer);
    }
    curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.no_proxy.empty() ? nullptr : proxy.no_proxy.c_str());
    // curl copies string options, so `proxy` may go.

    if (request.method == "HEAD") {
      // Setting only the method name would leave curl waiting for a body that an answer to HEAD
      // never has.
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || !request.body.empty()) {
      // Handing curl a body makes it send POST by default, so a GET with a body must be named as
      // well.
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (has_request_body(request.method, request.body)) {
      // The explicit size lets the body contain zero bytes. curl does not copy the body; it reads
      // it from the stored request while sending.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    }
    // Progress calls are off by default and are turned on only for a request that reports its
    // upload or sets a minimum rate.
    if ((request.upload_progress && has_request_body(request.method, request.body)) || request.minimum_rate) {
      curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Engine::on_transfer_info);
      curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
      curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    }
    for (const auto& [name, value] : request.headers) {
      transfer.headers = curl_slist_append(transfer.headers, (name + ": " + value).c_str());
    }
    // No "Expect: 100-continue" round trip before bodies.
    transfer.headers = curl_slist_append(transfer.headers, "Expect:");
    // curl keeps the list by pointer, so it is freed in ~Transfer and not here.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
  }

  void finish(CURL* easy, Result<Response> result) {
    // A stored transfer ends here, whatever its outcome. A second call for the same handle finds
    // nothing and returns, which keeps the reply to a single send.
    auto found = transfers_.find(easy);
    if (found == transfers_.end())
      return;
    auto transfer = std::move(found->second);
    transfers_.erase(found);
    // Must come before `transfer` goes out of scope, as its destructor cleans up the easy handle.
    curl_multi_remove_handle(multi_, easy);
    // Capacity one and a single send per transfer: this never blocks or fails.
    transfer->reply->try_send(boost::system::error_code(), std::move(result));
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE)
        continue;
      // The message belongs to curl and is no longer valid once finish() removes the handle, so
      // both values are taken first.
      CURL* easy = message->easy_handle;
      CURLcode code = message->data.result;
      auto found = transfers_.find(easy);
      if (found == transfers_.end())
        continue;
      Transfer& transfer = *found->second;
      // The flags set by the callbacks are looked at before the plain result, because curl reports
      // those endings only as general errors. A refused address counts only if the transfer
      // failed: curl may have gone on to another address that was allowed.
      if (transfer.address_refused && code != CURLE_OK) {
        finish(easy, fail(Error("error sending request: the address is not allowed")
                              .with_kind(TransportFailure{.cause = TransportFailure::Cause::refused})));
      } else if (transfer.too_large && transfer.request.cut_body) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        transfer.response.status = static_cast<int>(status);
        transfer.response.truncated = true;
        finish(easy, std::move(transfer.response));
      } else if (transfer.too_slow) {
        finish(easy, fail(Error("the answer came too slowly: " + std::to_string(transfer.answer_bytes) +
                                " bytes in " + std::to_string(transfer.request.minimum_rate->grace.count()) +
                                " ms or more")
                              .with_kind(TransportFailure{.cause = TransportFailure::Cause::timed_out,
                                                          .server_reached = true})));
      } else if (transfer.too_large) {
        finish(easy, fail(Error("the answer is too large: more than " +
                                std::to_string(*transfer.request.max_body) + " bytes")));
      } else if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        transfer.response.status = static_cast<int>(status);
        finish(easy, std::move(transfer.response));
      } else {
        // These details live in the easy handle, so they are read before finish() destroys it.
        CurlFailure failure{.code = code};
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &failure.os_errno);
        curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &failure.connect_code);
        failure.server_reached = server_reached(easy, transfer);
        const TransportFailure kind = transport_failure(failure);
        if (code == CURLE_OPERATION_TIMEDOUT) {
          finish(easy, fail(Error("timed out").with_kind(kind)));
        } else {
          // curl's own message for this transfer is more precise than the general text for the
          // code, but it may be empty.
          finish(easy, not_sent(transfer.error[0] ? transfer.error : curl_easy_strerror(code), kind));
        }
      }
    }
  }

  // Within this call curl may call on_socket_change() and on_timer_change(), and finished
  // transfers are removed. A watch may thus be gone on return, which is why callers test `gone`
  // before arming again.
  void act(curl_socket_t fd, int flags) {
    int running = 0;
    curl_multi_socket_action(multi_, fd, flags, &running);
    collect_finished();
  }

  // Lets go of the descriptor without closing it, as the socket is curl's. Pending waits end with
  // an error, and `gone` stops a check already posted.
  void release(Watch& watch) {
    watch.gone = true;
    if (watch.descriptor.is_open())
      watch.descriptor.release();
  }

  // Asio's reactor is edge-triggered: data left unread by curl raises no new edge, so readiness is
  // checked directly before waiting, which makes the waits behave level-triggered.
  void arm(curl_socket_t fd, const std::shared_ptr<Watch>& watch) {
    pollfd probe{fd, 0, 0};
    if (watch->wanted & CURL_POLL_IN)
      probe.events |= POLLIN;
    if (watch->wanted & CURL_POLL_OUT)
      probe.events |= POLLOUT;
    // A zero timeout only looks and never waits. While one check is queued no second is posted;
    // arm() runs again after it.
    if (!watch->check_posted && ::poll(&probe, 1, 0) > 0 && probe.revents != 0) {
      int flags = 0;
      // A hang-up is passed on as readable, so that curl reads up to the end of the stream and
      // notices it.
      if (probe.revents & (POLLIN | POLLHUP))
        flags |= CURL_CSELECT_IN;
      if (probe.revents & POLLOUT)
        flags |= CURL_CSELECT_OUT;
      if (probe.revents & (POLLERR | POLLNVAL))
        flags |= CURL_CSELECT_ERR;
      watch->check_posted = true;
      // Posted and not called directly, because arm() may be running inside curl's socket
      // callback, where curl must not be entered again.
      asio::post(strand_, [self = shared_from_this(), fd, watch, flags] {
        watch->check_posted = false;
        if (watch->gone)
          return;
        self->act(fd, flags);
        if (!watch->gone)
          self->arm(fd, watch);
      });
      return;
    }
    // curl can call back many times while one wait is pending; the flag keeps a second from being
    // started.
    if ((watch->wanted & CURL_POLL_IN) && !watch->reading) {
      watch->reading = true;
      watch->descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                                   [self = shared_from_this(), fd, watch](boost::system::error_code ec) {
                                     watch->reading = false;
                                     // curl may have lost interest in reading during the wait. The
                                     // wait then simply lapses, and on_socket_change() arms a new
                                     // one when it is wanted again.
                                     if (ec || watch->gone || !(watch->wanted & CURL_POLL_IN))
                                       return;
                                     self->act(fd, CURL_CSELECT_IN);
                                     if (!watch->gone)
                                       self->arm(fd, watch);
                                   });
    }
    if ((watch->wanted & CURL_POLL_OUT) && !watch->writing) {
      watch->writing = true;
      watch->descriptor.async_wait(asio::posix::stream_descriptor::wait_write,
                                   [self = shared_from_this(), fd, watch](boost::system::error_code ec) {
                                     watch->writing = false;
                                     if (ec || watch->gone || !(watch->wanted & CURL_POLL_OUT))
                                       return;
                                     self->act(fd, CURL_CSELECT_OUT);
                                     if (!watch->gone)
                                       self->arm(fd, watch);
                                   });
    }
  }

  static int on_socket_change(CURL*, curl_socket_t fd, int what, void* user, void*) {
    auto* self = static_cast<Engine*>(user);
    if (what == CURL_POLL_REMOVE) {
      // curl is done with the socket and its number may soon be used for another one, so the watch
      // goes now instead of being reused.
      if (auto found = self->watches_.find(fd); found != self->watches_.end()) {
        self->release(*found->second);
        self->watches_.erase(found);
      }
      return 0;
    }
    // An unknown socket gets an empty entry here, filled just below; for a known one only `wanted`
    // changes.
    auto& watch = self->watches_[fd];
    if (!watch) {
      watch = std::make_shared<Watch>(self->strand_);
      boost::system::error_code ec;
      watch->descriptor.assign(fd, ec);
      if (ec) {
        // Without this an entry with an unusable descriptor would stay and be taken for a working
        // one later.
        self->watches_.erase(fd);
        return -1;
      }
    }
    watch->wanted = what;
    self->arm(fd, watch);
    return 0;
  }

  static int on_timer_change(CURLM*, long timeout_ms, void* user) {
    auto* self = static_cast<Engine*>(user);
    // A negative value is curl's way of asking for no timer at all.
    if (timeout_ms < 0) {
      self->timer_.cancel();
      return 0;
    }
    // Setting a new expiry cancels the earlier wait, so one timeout is in force at a time. Even a
    // timeout of zero goes through the timer, since curl must not be entered again from this
    // callback.
    self->timer_.expires_after(std::chrono::milliseconds(timeout_ms));
    // Held weakly so that a waiting timer does not keep the engine alive. It also works when curl
    // calls back during destruction, where shared_from_this() would throw.
    self->timer_.async_wait([weak = self->weak_from_this()](boost::system::error_code ec) {
      if (ec)
        return;
      if (auto engine = weak.lock())
        engine->act(CURL_SOCKET_TIMEOUT, 0);
    });
    return 0;
  }

  // Declared before `timer_`, which is constructed from it.
  asio::strand<asio::any_io_executor> strand_;
  asio::steady_timer timer_;
  ClientOptions options_;
  CURLM* multi_ = nullptr;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
  std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches_;
  bool closed_ = false;
};

Client::Client(asio::any_io_executor executor, ClientOptions options)
    : engine_(std::make_shared<Engine>(std::move(executor), std::move(options))) {}

// Requests still running are answered as cancelled. The engine itself goes once the last handler
// holding it has run.
Client::~Client() {
  engine_->shut_down();
}

Task<Result<Response>> Client::send(Request request) {
  // The single slot lets the engine leave its answer even if this coroutine is not yet waiting for
  // it.
  auto reply = std::make_shared<Reply>(co_await asio::this_coro::executor, 1);
  engine_->start(std::move(request), reply);
  auto [error, result] = co_await reply->async_receive(asio::as_tuple(asio::use_awaitable));
  // An error here means that the wait itself was broken off, for instance by cancelling the
  // coroutine; a failed transfer arrives inside `result` instead.
  if (error) {
    engine_->abandon(reply);
    co_return cancelled();
  }
  co_return std::move(result);
}

}  // namespace brelk::http
