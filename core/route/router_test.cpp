#include "core/route/router.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <map>

#include "base/env/env.h"
#include "base/fs/atomic_file.h"
#include "base/log/test_temp_dir.h"
#include "base/net/proxy_env.h"
#include "core/route/path_check.h"
#include "core/route/route_link.h"
#include "core/route/test_log_lines.h"
#include "core/route/tls_client.h"
#include "platform/http/client.h"
#include "platform/matrix/client.h"
#include "testing/entryserver/tls_servers.h"
#include "testing/homeserver/server.h"

namespace brelk::route {
namespace {

using namespace std::chrono_literals;
using entryserver::EntryServer;
using entryserver::LoopbackDialer;
using entryserver::TestCertificates;
using entryserver::TlsFront;
using homeserver::Fault;

constexpr auto kLimit = 20s;

// The homeserver double behind TLS as "hs.test", an entry server as "entry.test", every name on
// loopback, and the program's HTTP as the router leaves it: HTTPS through the router, local hosts not.
class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.with_world([](homeserver::World& world) {
      world.register_user("alice", "alice-pw");
      return 0;
    });
  }
  void TearDown() override {
    router_.reset();
    pool_.join();
  }

  void start() {
    auto router = Router::start(RouterSetup{.state_folder = folder_.path(),
                                            .dialer = dialer_,
                                            .extra_roots = certificates_.roots_file(),
                                            .clock = rt::real_clock()});
    ASSERT_TRUE(router) << router.error().chain_text();
    router_ = std::move(*router);
    variables_["HTTPS_PROXY"] = router_->proxy_url();
    variables_["NO_PROXY"] = "localhost,127.0.0.1,::1";
  }

  std::string entry_list() const { return R"({"entries":[")" + entry_.authority() + R"("]})"; }

  // Signs alice in on a new device over fresh connections and runs one sync; the session's client
  // names its homeserver to the router first, as the program's does.
  Result<void> sign_in_and_sync(matrix::RequestConfig config = {.timeout = 10s, .retries = 0}) {
    RouteLink(router_->status()).watch_homeserver("https://" + front_.authority());
    auto http = std::make_shared<http::Client>(
        pool_.get_executor(), http::ClientOptions{.trusted_roots = certificates_.roots_file()});
    auto client = std::make_shared<matrix::Client>(http, "https://" + front_.authority(), config);
    return run([](std::shared_ptr<matrix::Client> signing_in) -> rt::Task<Result<void>> {
      matrix::Client::Identifier id;
      id.user = "alice";
      auto session = co_await signing_in->login_password(id, "alice-pw", "router test");
      if (!session) {
        co_return fail(std::move(session.error()));
      }
      auto synced = co_await signing_in->sync({});
      if (!synced) {
        co_return fail(std::move(synced.error()));
      }
      co_return Result<void>();
    }(client));
  }

  template <class T>
  T run(rt::Task<T> task) {
    return boost::asio::co_spawn(pool_, std::move(task), boost::asio::use_future).get();
  }

  bool detour_becomes(bool wanted) {
    boost::asio::io_context io;
    auto changed =
        boost::asio::co_spawn(io, router_->status()->detour_change(!wanted), boost::asio::use_future);
    io.run_for(kLimit);
    return changed.wait_for(0s) == std::future_status::ready && changed.get() == wanted;
  }

  testing::LogLines log_;
  log::testing_support::TempDir folder_;
  TestCertificates certificates_{folder_.path()};
  homeserver::Server server_;
  TlsFront front_{certificates_, "hs.test", server_.port()};
  EntryServer entry_{certificates_, "entry.test"};
  std::shared_ptr<LoopbackDialer> dialer_ = std::make_shared<LoopbackDialer>();
  std::map<std::string, std::string> variables_;
  env::ScopedSource env_{[this](std::string_view name) -> std::optional<std::string> {
    auto found = variables_.find(std::string(name));
    return found == variables_.end() ? std::nullopt : std::optional(found->second);
  }};
  boost::asio::thread_pool pool_{2};
  std::unique_ptr<Router> router_;
};

TEST_F(RouterTest, AnOpenDirectPathTakesTunnelsStraightToTheHomeserver) {
  start();
  auto signed_in = sign_in_and_sync();
  ASSERT_TRUE(signed_in) << signed_in.error().chain_text();
  EXPECT_EQ(router_->status()->label(), "direct");
  EXPECT_EQ(router_->status()->watched(), (WatchedHost{front_.authority(), true}));
  EXPECT_FALSE(router_->status()->detour());
  EXPECT_TRUE(entry_.tunnels().empty());
}

struct BlockedCase {
  const char* name;
  const char* refused_paths;  // dropped without an answer
  bool list_kept_beforehand;
};

class BlockedPathTest : public RouterTest, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedPathTest, SignsInAndSyncsThroughTheEntryServer) {
  const auto& param = GetParam();
  server_.add_fault(Fault{.kind = Fault::Kind::drop, .path_contains = param.refused_paths, .times = -1});
  if (param.list_kept_beforehand) {
    ASSERT_TRUE(fs::write_file_atomic(folder_.path() / "entries.json", entry_list()));
  } else {
    server_.with_world([&](homeserver::World& world) {
      world.set_entry_list(entry_list());
      return 0;
    });
  }
  start();
  // The first tunnel names the homeserver; the probe of it is refused.
  ASSERT_TRUE(sign_in_and_sync());
  ASSERT_TRUE(detour_becomes(true));

  ASSERT_TRUE(sign_in_and_sync());
  EXPECT_EQ(router_->status()->label(), "entry server " + entry_.authority());
  EXPECT_EQ(entry_.tunnels().front(), front_.authority());
  auto dialled = dialer_->dialled();
  EXPECT_NE(std::find(dialled.begin(), dialled.end(), "entry " + entry_.authority()), dialled.end());
  EXPECT_TRUE(log_.has("going through entry servers"));
}

INSTANTIATE_TEST_SUITE_P(Lists, BlockedPathTest,
                         ::testing::Values(BlockedCase{"ListFromTheHomeserver", "/_zorv/probe", false},
                                           BlockedCase{"KeptListWhileTheHomeserverIsUnreachable", "/_zorv/",
                                                       true}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST_F(RouterTest, TunnelsToOtherHostsLeaveTheProbeOnTheHomeserver) {
  server_.add_fault(Fault{.kind = Fault::Kind::drop, .path_contains = "/_zorv/probe", .times = -1});
  server_.with_world([&](homeserver::World& world) {
    world.set_entry_list(entry_list());
    return 0;
  });
  start();
  EXPECT_EQ(router_->status()->watched().authority, "")
      << "nothing is probed before the program names a homeserver";
  ASSERT_TRUE(sign_in_and_sync());
  ASSERT_TRUE(detour_becomes(true));
  // An update check or a token service on another host answers; the homeserver stays blocked.
  auto http = std::make_shared<http::Client>(
      pool_.get_executor(), http::ClientOptions{.trusted_roots = certificates_.roots_file()});
  http::Request request;
  request.url = "https://feed.test:" + std::to_string(front_.port()) + "/";
  (void)run(http->send(request));
  EXPECT_EQ(router_->status()->watched(), (WatchedHost{front_.authority(), true}));
  EXPECT_TRUE(router_->status()->detour());
}

TEST_F(RouterTest, AnAnswerThatKeepsItsLongPollIsNoSlowAnswer) {
  start();
  // The proxy's answer to the tunnel comes at once; the homeserver's own only after its wait.
  server_.add_fault(Fault{.kind = Fault::Kind::latency, .path_contains = "/sync", .latency = 1500ms});
  auto signed_in = sign_in_and_sync(
      {.timeout = 10s, .retries = 0, .minimum_answer_rate = {.bytes_per_second = 1024, .grace = 300ms}});
  EXPECT_TRUE(signed_in) << signed_in.error().chain_text();
}

TEST_F(RouterTest, TunnelsOnlyForTheCredentialOfThisRun) {
  start();
  const std::string port = std::to_string(router_->port());
  const std::string own = router_->proxy_url();
  for (const auto& [proxy, served] : std::vector<std::pair<std::string, bool>>{
           {"http://127.0.0.1:" + port, false},
           {"http://brelk:0123456789abcdef0123456789abcdef@127.0.0.1:" + port, false},
           {own, true},
       }) {
    variables_["HTTPS_PROXY"] = proxy;
    EXPECT_EQ(sign_in_and_sync().has_value(), served) << proxy;
  }
}

// Connects to the proxy's port with a blocking socket that gives up reading after the limit.
int connect_to_proxy(std::uint16_t port) {
  const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval limit{.tv_sec = 20, .tv_usec = 0};
  ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return descriptor;
}

// What a read brings: bytes, "" for the peer's close, nullopt when nothing came within the limit.
std::optional<std::string> read_some(int descriptor) {
  std::array<char, 512> bytes{};
  const auto got = ::recv(descriptor, bytes.data(), bytes.size(), 0);
  if (got < 0) {
    return std::nullopt;
  }
  return std::string(bytes.data(), static_cast<std::size_t>(got));
}

// Every descriptor on the proxy's port, the listening one and the accepted ones, checked to close on
// exec; gives how many there are.
std::size_t descriptors_on_port_closing_on_exec(std::uint16_t port) {
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int descriptor = std::stoi(entry.path().filename().string());
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != port) {
      continue;
    }
    ++checked;
    EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << descriptor;
  }
  return checked;
}

bool send_all(int descriptor, std::string_view bytes) {
  return ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

TEST_F(RouterTest, IdleAndStallingConnectionsNeverKeepTheProgramsOwnOut) {
  start();
  // Any local user can open these: some send nothing, some stall inside their request.
  std::vector<int> hostile;
  for (std::size_t i = 0; i < 300; ++i) {
    hostile.push_back(connect_to_proxy(router_->port()));
    if (i % 2 == 1) {
      EXPECT_TRUE(send_all(hostile.back(), "CONNECT hs.test:443 HTTP/1.1\r\nHost: hs.t"));
    }
  }
  for (int round = 0; round < 2; ++round) {
    auto signed_in = sign_in_and_sync();
    EXPECT_TRUE(signed_in) << round << ": " << (signed_in ? "" : signed_in.error().chain_text());
    for (std::size_t i = 0; i < 100; ++i) {
      hostile.push_back(connect_to_proxy(router_->port()));
    }
  }

  for (int descriptor : hostile) {
    ::close(descriptor);
  }
}

TEST_F(RouterTest, AdmittedTunnelsPastTheCapAreClosed) {
  start();
  const std::string url = router_->proxy_url();  // http://brelk:<secret>@127.0.0.1:<port>
  const std::string secret = url.substr(url.find(':', 5) + 1, url.find('@') - url.find(':', 5) - 1);
  const std::string request = "CONNECT " + front_.authority() + " HTTP/1.1\r\nHost: " + front_.authority() +
                              "\r\nProxy-Authorization: " + net::basic_proxy_authorization("brelk", secret) +
                              "\r\n\r\n";
  std::vector<int> tunnels;
  for (std::size_t i = 0; i < ProxyAdmission{}.max_connections; ++i) {
    tunnels.push_back(connect_to_proxy(router_->port()));
    ASSERT_TRUE(send_all(tunnels.back(), request));
    ASSERT_TRUE(read_some(tunnels.back()).value_or("").starts_with("HTTP/1.1 200")) << i;
  }
  // Each was answered, so each was accepted and marked by then.
  EXPECT_GT(descriptors_on_port_closing_on_exec(router_->port()), ProxyAdmission{}.max_connections)
      << "the listener and the tunnels";
  const int extra = connect_to_proxy(router_->port());
  ASSERT_TRUE(send_all(extra, request));
  EXPECT_EQ(read_some(extra), std::optional<std::string>(""))
      << "the tunnel past the cap is closed unanswered";
  ::close(tunnels.front());
  // The freed place is taken again once the proxy has seen the close.
  bool served = false;
  for (int attempt = 0; attempt < 100 && !served; ++attempt) {
    const int again = connect_to_proxy(router_->port());
    served = send_all(again, request) && read_some(again).value_or("").starts_with("HTTP/1.1 200");
    ::close(again);
  }
  EXPECT_TRUE(served);
  for (std::size_t i = 1; i < tunnels.size(); ++i) {
    ::close(tunnels[i]);
  }
  ::close(extra);
}

TEST_F(RouterTest, AHostileEntryListIsRefusedAndNothingDetours) {
  server_.add_fault(Fault{.kind = Fault::Kind::drop, .path_contains = "/_zorv/probe", .times = -1});
  server_.with_world([](homeserver::World& world) {
    world.set_entry_list(R"({"entries":["entry.example.org:443","[::1]:443"]})");
    return 0;
  });
  start();
  ASSERT_TRUE(sign_in_and_sync());
  EXPECT_TRUE(log_.wait_for(
      "route: entry list from " + front_.authority() + " refused: \"::1\" is not a public address", kLimit));
  EXPECT_TRUE(log_.wait_for("and no entry server is known", kLimit));
  EXPECT_FALSE(router_->status()->detour());
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "entries.json"));
}

TEST_F(RouterTest, AFailedTunnelNamesItsPathInTheLabel) {
  start();
  auto http = std::make_shared<http::Client>(
      pool_.get_executor(), http::ClientOptions{.trusted_roots = certificates_.roots_file()});
  http::Request request;
  request.url = "https://nobody.test:1/";
  auto answer = run(http->send(request));
  ASSERT_FALSE(answer);
  EXPECT_NE(router_->status()->label().find("direct: nobody.test: Connection refused"), std::string::npos)
      << router_->status()->label();
}

struct ProbeCase {
  const char* name;
  std::optional<Fault> fault;
  bool open;
};

class ProbeTest : public RouterTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, AnyAnswerOverAVerifiedConnectionShowsThePathOpen) {
  if (GetParam().fault) {
    server_.add_fault(*GetParam().fault);
  }
  auto tls = TlsClient::make(certificates_.roots_file());
  ASSERT_TRUE(tls);
  DirectPathCheck check(*dialer_, *tls);
  auto probe = run(check.probe({front_.authority()}));
  EXPECT_EQ(probe.has_value(), GetParam().open) << (probe ? "" : probe.error().chain_text());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProbeTest,
    ::testing::Values(
        ProbeCase{"Answered", std::nullopt, true},
        ProbeCase{"AnsweredWithAnError", Fault{.path_contains = "/_zorv/probe", .status = 404}, true},
        ProbeCase{"Dropped", Fault{.kind = Fault::Kind::drop, .path_contains = "/_zorv/probe"}, false}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(RouterTest, TheProbeRefusesAHostWhoseCertificateDoesNotNameIt) {
  auto tls = TlsClient::make(certificates_.roots_file());
  ASSERT_TRUE(tls);
  DirectPathCheck check(*dialer_, *tls);
  // The front's certificate names hs.test only.
  auto probe = run(check.probe({"other.test:" + std::to_string(front_.port())}));
  ASSERT_FALSE(probe);
  EXPECT_NE(probe.error().chain_text().find("TLS handshake failed"), std::string::npos);
  EXPECT_FALSE(run(check.entry_list({"other.test:" + std::to_string(front_.port())})));
}

TEST_F(RouterTest, APlainHttpHomeserverIsProbedInItsOwnScheme) {
  auto tls = TlsClient::make(certificates_.roots_file());
  ASSERT_TRUE(tls);
  DirectPathCheck check(*dialer_, *tls);
  const std::string plain = "127.0.0.1:" + std::to_string(server_.port());
  auto probe = run(check.probe({plain, false}));
  EXPECT_TRUE(probe) << probe.error().chain_text();
  // Spoken to in TLS, the same open path would look blocked.
  EXPECT_FALSE(run(check.probe({plain, true})));
}

// start_router's decisions, with the process's variables and the desktop's setting as given.
struct StartCase {
  const char* name;
  std::map<std::string, std::string> variables;
  bool desktop_proxy;
  bool starts;
};

class StartRouterTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartRouterTest, StaysOutOfTheWayOfAnyOtherProxy) {
  const auto& param = GetParam();
  testing::LogLines log;
  log::testing_support::TempDir folder;
  env::ScopedSource env([&](std::string_view name) -> std::optional<std::string> {
    auto found = param.variables.find(std::string(name));
    return found == param.variables.end() ? std::nullopt : std::optional(found->second);
  });
  std::map<std::string, std::string> written;
  auto router = start_router(
      folder.path(), RouterWorld{.desktop_proxy_in_use = [&] { return param.desktop_proxy; },
                                 .set_variable = [&](const std::string& name,
                                                     const std::string& value) { written[name] = value; },
                                 .dialer = std::make_shared<LoopbackDialer>(),
                                 .extra_roots = {},
                                 .clock = rt::real_clock()});
  if (!param.starts) {
    EXPECT_EQ(router, nullptr);
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(log.has("route: the system has its own proxy, staying out of the way"));
    return;
  }
  ASSERT_NE(router, nullptr);
  EXPECT_EQ(written, (std::map<std::string, std::string>{{"HTTPS_PROXY", router->proxy_url()},
                                                         {"NO_PROXY", "localhost,127.0.0.1,::1"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, StartRouterTest,
    ::testing::Values(StartCase{"NoProxy", {{"HTTP_PROXY", "http://plain:3128"}}, false, true},
                      StartCase{"HttpsProxy", {{"HTTPS_PROXY", "http://corp:3128"}}, false, false},
                      StartCase{"LowerCaseHttpsProxy", {{"https_proxy", "http://corp:3128"}}, false, false},
                      StartCase{"AllProxy", {{"ALL_PROXY", "socks5://corp:1080"}}, false, false},
                      StartCase{"LowerCaseAllProxy", {{"all_proxy", "socks5://corp:1080"}}, false, false},
                      StartCase{"EmptyVariableIsNoProxy", {{"HTTPS_PROXY", ""}}, false, true},
                      StartCase{"DesktopSetting", {}, true, false}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace brelk::route
