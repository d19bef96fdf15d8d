// The signalling client against the server double, without media.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <mutex>
#include <thread>

#include "base/env/env.h"
#include "platform/mediaroom/signal/signal_client.h"
#include "testing/mediaserver/media_server.h"
#include "testing/mediaserver/token/access_token.h"

namespace brelk::mediaserver {
namespace {

namespace asio = boost::asio;
namespace wire = mediaroom::wire;
using mediaroom::SignalClient;
using mediaroom::SignalConnected;

class SignallingTest : public testing::Test {
 protected:
  void SetUp() override {
    auto started = MediaServer::start({.api_secret = "test-secret"});
    ASSERT_TRUE(started.has_value()) << started.error().chain_text();
    server_ = std::move(*started);
    thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    work_.reset();
    io_.stop();
    thread_.join();
  }

  template <class T>
  T run(asio::awaitable<T> task) {
    return asio::co_spawn(io_, std::move(task), asio::use_future).get();
  }

  std::string token(const std::string& identity, const std::string& secret = "test-secret") {
    return mint_access_token("brelk-dev", secret, {.identity = identity, .name = identity, .room = "!r"},
                             std::chrono::system_clock::now(), std::chrono::seconds(600));
  }

  Result<SignalConnected> join(const std::string& identity, std::optional<std::string> resume = {}) {
    return run(SignalClient::connect(
        io_.get_executor(), {.server_url = server_->url(),
                             .params = {.token = token(identity), .resume_sid = std::move(resume)}}));
  }

  // Next message of one case, skipping the others (quality and speaker updates come unasked).
  wire::SignalResponse next(SignalClient& client, wire::SignalResponse::MessageCase wanted) {
    for (int i = 0; i < 20; ++i) {
      auto got = run(client.receive());
      if (!got) {
        ADD_FAILURE() << got.error().chain_text();
        return {};
      }
      if (got->message_case() == wanted) {
        return *got;
      }
    }
    ADD_FAILURE() << "message " << wanted << " never came";
    return {};
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::thread thread_;
  std::unique_ptr<MediaServer> server_;
};

TEST_F(SignallingTest, JoinAnswersWithRoomAndOthers) {
  auto a = join("@a:x");
  ASSERT_TRUE(a.has_value()) << a.error().chain_text();
  ASSERT_TRUE(a->first.has_join());
  EXPECT_EQ(a->first.join().room().name(), "!r");
  EXPECT_EQ(a->first.join().participant().identity(), "@a:x");
  EXPECT_TRUE(a->first.join().participant().sid().starts_with("PA_"));
  EXPECT_EQ(a->first.join().other_participants_size(), 0);
  EXPECT_GT(a->first.join().ping_interval(), 0);

  auto b = join("@b:x");
  ASSERT_TRUE(b.has_value());
  ASSERT_EQ(b->first.join().other_participants_size(), 1);
  EXPECT_EQ(b->first.join().other_participants(0).identity(), "@a:x");

  auto update = next(*a->client, wire::SignalResponse::kUpdate);
  ASSERT_EQ(update.update().participants_size(), 1);
  EXPECT_EQ(update.update().participants(0).identity(), "@b:x");
  EXPECT_EQ(server_->participants("!r"), (std::vector<std::string>{"@a:x", "@b:x"}));
}

TEST_F(SignallingTest, RefusesBadTokenWithStatus) {
  auto bad = run(SignalClient::connect(
      io_.get_executor(), {.server_url = server_->url(), .params = {.token = token("@a:x", "wrong")}}));
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().chain_text().find("HTTP 401"), std::string::npos) << bad.error().chain_text();
  EXPECT_NE(bad.error().chain_text().find("bad signature"), std::string::npos);
}

// An HTTP proxy on loopback that opens one CONNECT tunnel, or refuses it with `refusal`, and records
// the target and the credentials it was asked with.
class TunnelProxy {
 public:
  explicit TunnelProxy(unsigned refusal = 0) : refusal_(refusal) {
    acceptor_.listen();
    thread_ = std::thread([this] { serve(); });
  }
  ~TunnelProxy() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    {
      std::lock_guard lock(mutex_);
      for (auto* socket : open_) {
        socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket->close(ignored);
      }
    }
    thread_.join();
  }
  std::string url(std::string_view credentials = {}) const {
    return "http://" + std::string(credentials) +
           "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  std::string target() {
    std::lock_guard lock(mutex_);
    return target_;
  }
  std::string authorization() {
    std::lock_guard lock(mutex_);
    return authorization_;
  }

 private:
  static void copy(asio::ip::tcp::socket& from, asio::ip::tcp::socket& to) {
    std::array<char, 4096> chunk{};
    boost::system::error_code error;
    for (;;) {
      const auto got = from.read_some(asio::buffer(chunk), error);
      if (error || asio::write(to, asio::buffer(chunk.data(), got), error) != got) {
        to.shutdown(asio::ip::tcp::socket::shutdown_send, error);
        return;
      }
    }
  }
  void serve() {
    namespace http = boost::beast::http;
    boost::system::error_code error;
    asio::ip::tcp::socket client(io_);
    acceptor_.accept(client, error);
    if (error) {
      return;
    }
    boost::beast::flat_buffer buffer;
    http::request_parser<http::empty_body> request;
    http::read_header(client, buffer, request, error);
    {
      std::lock_guard lock(mutex_);
      target_ = std::string(request.get().target());
      authorization_ = std::string(request.get()[http::field::proxy_authorization]);
    }
    const auto colon = target_.rfind(':');
    asio::ip::tcp::socket far(io_);
    if (!error && refusal_ == 0) {
      far.connect({asio::ip::make_address(target_.substr(0, colon)),
                   static_cast<std::uint16_t>(std::stoi(target_.substr(colon + 1)))},
                  error);
    }
    const std::string answer =
        refusal_ != 0 ? "HTTP/1.1 " + std::to_string(refusal_) + " No\r\nContent-Length: 0\r\n\r\n"
                      : "HTTP/1.1 200 Connection established\r\n\r\n";
    asio::write(client, asio::buffer(answer), error);
    if (refusal_ != 0 || error) {
      return;
    }
    {
      std::lock_guard lock(mutex_);
      open_ = {&client, &far};
    }
    std::thread back([&] { copy(far, client); });
    copy(client, far);
    back.join();
    std::lock_guard lock(mutex_);
    open_.clear();
  }

  unsigned refusal_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_, {asio::ip::make_address("127.0.0.1"), 0}};
  std::mutex mutex_;
  std::string target_;
  std::string authorization_;
  std::vector<asio::ip::tcp::socket*> open_;
  std::thread thread_;
};

TEST_F(SignallingTest, SignallingGoesThroughTheProxyTheProcessNames) {
  TunnelProxy proxy;
  env::ScopedSource env{[&](std::string_view name) -> std::optional<std::string> {
    return name == "HTTP_PROXY" ? std::optional(proxy.url("brelk:run-secret@")) : std::nullopt;
  }};
  auto joined = join("@a:x");
  ASSERT_TRUE(joined.has_value()) << joined.error().chain_text();
  EXPECT_TRUE(joined->first.has_join());
  EXPECT_EQ("ws://" + proxy.target(), server_->url());
  EXPECT_EQ(proxy.authorization(), "Basic YnJlbGs6cnVuLXNlY3JldA==");  // "brelk:run-secret"
  joined->client->close();
}

TEST_F(SignallingTest, AProxyThatRefusesTheTunnelIsTheError) {
  TunnelProxy proxy(403);
  env::ScopedSource env{[&](std::string_view name) -> std::optional<std::string> {
    return name == "HTTP_PROXY" ? std::optional(proxy.url()) : std::nullopt;
  }};
  auto refused = join("@a:x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().chain_text().find("the proxy refused a tunnel to 127.0.0.1:"), std::string::npos)
      << refused.error().chain_text();
}

// What a request to the server's port gets: the HTTP status, and for an upgrade the first message.
struct Answered {
  unsigned status = 0;
  std::string body;
  bool joined = false;
};

Answered ask(std::uint16_t port, const std::string& target, const std::string& bearer, bool upgrade) {
  namespace beast = boost::beast;
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  if (upgrade) {
    beast::websocket::stream<beast::tcp_stream> ws(std::move(stream));
    ws.set_option(beast::websocket::stream_base::decorator([&](beast::websocket::request_type& req) {
      if (!bearer.empty())
        req.set(beast::http::field::authorization, "Bearer " + bearer);
    }));
    beast::websocket::response_type response;
    boost::system::error_code ec;
    ws.handshake(response, "127.0.0.1", target, ec);
    Answered answered{.status = response.result_int(), .body = response.body()};
    if (!ec) {
      beast::flat_buffer buffer;
      ws.read(buffer);
      wire::SignalResponse first;
      answered.joined = first.ParseFromString(beast::buffers_to_string(buffer.data())) && first.has_join();
    }
    return answered;
  }
  beast::http::request<beast::http::empty_body> request{beast::http::verb::get, target, 11};
  request.set(beast::http::field::host, "127.0.0.1");
  if (!bearer.empty())
    request.set(beast::http::field::authorization, "Bearer " + bearer);
  beast::http::write(stream, request);
  beast::flat_buffer buffer;
  beast::http::response<beast::http::string_body> response;
  beast::http::read(stream, buffer, response);
  return {.status = response.result_int(), .body = response.body()};
}

TEST_F(SignallingTest, EndpointsOfCurrentClientsAnswer) {
  const std::string good = token("@a:x");
  const std::string bad = token("@a:x", "wrong");
  struct Case {
    std::string target;
    std::string bearer;
    bool upgrade;
    unsigned status;
    std::string body;  // what the text must contain
  };
  const std::vector<Case> cases{
      {"/rtc", good, true, 101, ""},
      {"/rtc?access_token=" + good, "", true, 101, ""},
      {"/rtc", bad, true, 401, "bad signature"},
      {"/rtc/validate", bad, false, 401, "bad signature"},
      {"/rtc/validate", good, false, 200, "success"},
      // The single peer connection is not served: clients fall back to "/rtc" on this 404 only.
      {"/rtc/v1", good, true, 404, ""},
      {"/rtc/v1", bad, true, 404, ""},
      {"/rtc/v1/validate", good, false, 404, ""},
      {"/rtc/v2", good, true, 404, ""},
  };
  for (const auto& c : cases) {
    const auto answered = ask(server_->port(), c.target, c.bearer, c.upgrade);
    EXPECT_EQ(answered.status, c.status) << c.target;
    EXPECT_NE(answered.body.find(c.body), std::string::npos) << c.target << ": " << answered.body;
    EXPECT_EQ(answered.joined, c.status == 101) << c.target;
  }
}

TEST_F(SignallingTest, AddTrackPublishesAndMuteReachesOthers) {
  auto a = join("@a:x");
  auto b = join("@b:x");
  ASSERT_TRUE(a && b);
  wire::SignalRequest add;
  add.mutable_add_track()->set_cid("mic-1");
  add.mutable_add_track()->set_name("microphone");
  add.mutable_add_track()->set_type(wire::AUDIO);
  add.mutable_add_track()->set_source(wire::MICROPHONE);
  a->client->send(add);
  auto published = next(*a->client, wire::SignalResponse::kTrackPublished);
  EXPECT_EQ(published.track_published().cid(), "mic-1");
  const std::string sid = published.track_published().track().sid();
  EXPECT_TRUE(sid.starts_with("TR_"));

  auto seen = next(*b->client, wire::SignalResponse::kUpdate);
  ASSERT_EQ(seen.update().participants(0).tracks_size(), 1);
  EXPECT_EQ(seen.update().participants(0).tracks(0).name(), "microphone");
  EXPECT_FALSE(seen.update().participants(0).tracks(0).muted());

  wire::SignalRequest mute;
  mute.mutable_mute()->set_sid(sid);
  mute.mutable_mute()->set_muted(true);
  a->client->send(mute);
  auto muted = next(*b->client, wire::SignalResponse::kUpdate);
  EXPECT_TRUE(muted.update().participants(0).tracks(0).muted());
}

TEST_F(SignallingTest, PingIsAnswered) {
  auto a = join("@a:x");
  ASSERT_TRUE(a);
  wire::SignalRequest ping;
  ping.mutable_ping_req()->set_timestamp(1234);
  a->client->send(ping);
  EXPECT_EQ(next(*a->client, wire::SignalResponse::kPongResp).pong_resp().last_ping_timestamp(), 1234);
  wire::SignalRequest old_ping;
  old_ping.set_ping(99);
  a->client->send(old_ping);
  EXPECT_EQ(next(*a->client, wire::SignalResponse::kPong).pong(), 99);
}

TEST_F(SignallingTest, LeaveIsSeenByOthersWithReason) {
  auto a = join("@a:x");
  auto b = join("@b:x");
  ASSERT_TRUE(a && b);
  next(*a->client, wire::SignalResponse::kUpdate);  // b joined
  wire::SignalRequest leave;
  leave.mutable_leave()->set_reason(wire::CLIENT_INITIATED);
  b->client->send(leave);
  auto gone = next(*a->client, wire::SignalResponse::kUpdate);
  EXPECT_EQ(gone.update().participants(0).identity(), "@b:x");
  EXPECT_EQ(gone.update().participants(0).state(), wire::ParticipantInfo::DISCONNECTED);
  EXPECT_EQ(gone.update().participants(0).disconnect_reason(), wire::CLIENT_INITIATED);
}

TEST_F(SignallingTest, DuplicateIdentityReplacesTheFirstSession) {
  auto first = join("@a:x");
  ASSERT_TRUE(first);
  auto second = join("@a:x");
  ASSERT_TRUE(second);
  auto leave = next(*first->client, wire::SignalResponse::kLeave);
  EXPECT_EQ(leave.leave().reason(), wire::DUPLICATE_IDENTITY);
  EXPECT_EQ(server_->participants("!r"), std::vector<std::string>{"@a:x"});
}

TEST_F(SignallingTest, DroppedSocketResumesTheSession) {
  auto a = join("@a:x");
  ASSERT_TRUE(a);
  const std::string sid = a->first.join().participant().sid();
  server_->drop_signal("@a:x");
  bool closed = false;
  for (int i = 0; i < 10 && !closed; ++i) {
    closed = !run(a->client->receive()).has_value();
  }
  EXPECT_TRUE(closed);
  auto resumed = join("@a:x", sid);
  ASSERT_TRUE(resumed.has_value()) << resumed.error().chain_text();
  EXPECT_TRUE(resumed->first.has_reconnect());
  EXPECT_EQ(server_->participants("!r"), std::vector<std::string>{"@a:x"});

  auto unknown = join("@a:x", std::string("PA_unknown"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().chain_text().find("HTTP 404"), std::string::npos);
}

TEST_F(SignallingTest, SubscriptionPermissionsAreReportedToOthers) {
  auto a = join("@a:x");
  auto b = join("@b:x");
  ASSERT_TRUE(a && b);
  wire::SignalRequest add;
  add.mutable_add_track()->set_cid("mic");
  add.mutable_add_track()->set_type(wire::AUDIO);
  a->client->send(add);
  const auto sid = next(*a->client, wire::SignalResponse::kTrackPublished).track_published().track().sid();
  wire::SignalRequest perm;
  perm.mutable_subscription_permission()->set_all_participants(false);
  a->client->send(perm);
  auto update = next(*b->client, wire::SignalResponse::kSubscriptionPermissionUpdate);
  EXPECT_EQ(update.subscription_permission_update().track_sid(), sid);
  EXPECT_FALSE(update.subscription_permission_update().allowed());
}

}  // namespace
}  // namespace brelk::mediaserver
