// The update component against the feed and package double on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "base/env/env.h"
#include "core/update/check.h"
#include "testing/updates/feed_server.h"
#include "testing/updates/loopback_transport.h"

namespace brelk::update {
namespace {

using testing_updates::FeedServer;
using testing_updates::LoopbackTransport;
using testing_updates::Route;
using testing_updates::TestSigner;

// Runs one coroutine to its end on a context of its own. io.run() must come before get(): it does
// the work on this thread and returns when none is left, whereas get() alone would wait forever.
// An exception from the coroutine is rethrown by get().
template <class T>
T run(Task<T> task) {
  boost::asio::io_context io;
  auto future = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
  io.run();
  return future.get();
}

// Shared by all tests, so the public key handed out through the environment belongs to the signer
// that signs the published packages.
const TestSigner& signer() {
  static const TestSigner s;
  return s;
}

class Loopback : public testing::Test {
 protected:
  // The lambda asks server_ for its address at each lookup and answers other names with nothing.
  Loopback()
      : env_([this](std::string_view name) -> std::optional<std::string> {
          if (name == "BRELK_UPDATE_URL")
            return server_.url();
          if (name == "BRELK_UPDATE_PUBKEY")
            return signer().public_key_setting();
          return std::nullopt;
        }) {}

  // Runs as version 0.5.14, so tests publish 0.5.15 to be offered something. The installer is null
  // because these tests stop at the download.
  std::shared_ptr<Updater> updater() {
    TransportFactory transports = [](bool off) { return std::make_shared<LoopbackTransport>(off); };
    auto built = build_updater(UpdaterSettings{}, "0.5.14", transports, nullptr, false);
    EXPECT_TRUE(built);
    return *built;
  }

  // server_ must stay declared before env_, whose lambda uses it: members are built in this order
  // and destroyed in reverse.
  FeedServer server_;
  env::ScopedSource env_;
};

TEST_F(Loopback, NoContent) {
  server_.set_no_update();
  auto found = run(updater()->check());
  ASSERT_TRUE(found);
  // The check itself succeeds; it is the optional inside that is empty.
  EXPECT_FALSE(*found);
}

TEST_F(Loopback, DownloadReportsEveryPieceAndVerifies) {
  // 3 MiB, large enough to be expected in more than one piece, which the chunk count below
  // confirms.
  const std::string package(3 << 20, 'b');
  server_.publish("0.5.15", package, signer());
  auto u = updater();
  auto found = run(u->check());
  ASSERT_TRUE(found && *found);
  std::uint64_t done = 0;
  int chunks = 0;
  // The callback gets the size of each piece, not a running sum, so the test adds them up.
  // Comparing `total` with a plain number also fails when it is empty.
  auto bytes = run(u->download(**found, [&](std::size_t n, std::optional<std::uint64_t> total) {
    done += n;
    ++chunks;
    EXPECT_EQ(total, package.size());
  }));
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(bytes->size(), package.size());
  EXPECT_EQ(done, package.size());
  EXPECT_GT(chunks, 1);
}

TEST_F(Loopback, WithoutContentLengthTotalIsNone) {
  const std::string package(1 << 20, 'n');
  server_.publish("0.5.15", package, signer());
  auto u = updater();
  auto found = run(u->check());
  ASSERT_TRUE(found && *found);
  // Cutting the server's base address off the package URL leaves the path under which the route is
  // stored.
  auto path = (*found)->url.substr(server_.url("").size());
  // The body stays the same, so the signature read by the check still fits it; only the way it is
  // served differs.
  server_.set(path, Route{200, package, "application/octet-stream", true});
  std::uint64_t done = 0;
  auto bytes = run(u->download(**found, [&](std::size_t n, std::optional<std::uint64_t> total) {
    done += n;
    EXPECT_FALSE(total);
  }));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(done, package.size());
}

TEST_F(Loopback, ATamperedPackageIsRefused) {
  std::string package(100000, 't');
  server_.publish("0.5.15", package, signer());
  auto u = updater();
  auto found = run(u->check());
  ASSERT_TRUE(found && *found);
  package[99999] = 'x';
  // Swapped in after the check, so the feed's signature still belongs to the original bytes. The
  // length is unchanged at 100000 and only the last byte differs, which leaves the signature as
  // the thing that must catch it.
  server_.set((*found)->url.substr(server_.url("").size()), Route{200, package});
  auto bytes = run(u->download(**found, {}));
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().kind, FailureKind::signature);
}

TEST_F(Loopback, FeedAnswers) {
  struct Case {
    Route feed;
    const char* outcome;
  };
  // An error status with a reply counts as `other`, not as a transport failure. The 0.5.13 feed
  // gives "none" despite its empty platforms, since an older release needs no entry.
  for (const auto& c : std::vector<Case>{
           {Route{500, "oops", "text/plain"}, "other"},
           {Route{200, "{not json", "application/json"}, "other"},
           {Route{200, R"({"version":"0.5.13","platforms":{}})", "application/json"}, "none"},
       }) {
    server_.set(std::string(FeedServer::kFeedPath), c.feed);
    auto found = run(updater()->check());
    std::string outcome = !found   ? (found.error().kind == FailureKind::other ? "other" : "?")
                          : *found ? "update"
                                   : "none";
    EXPECT_EQ(outcome, c.outcome) << c.feed.status << " " << c.feed.body;
  }
}

TEST_F(Loopback, AClosedPortIsATransportFailure) {
  // A port that is bound but not listening refuses connections, and stays ours for the whole test
  // (a freed port could be taken by another test's server in the meantime).
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  socklen_t length = sizeof(address);
  // The address was bound with port 0, which lets the system pick a free port; this call reads
  // back which one.
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url =
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/brelk-updates/latest.json";
  // Closes the socket when the test body ends, including an early return from the ASSERT below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{holder};
  // Set up before updater() is called, so that the updater is built with the closed port's URL and
  // not the fixture's server.
  env::ScopedSource env([&](std::string_view name) -> std::optional<std::string> {
    if (name == "BRELK_UPDATE_URL")
      return url;
    if (name == "BRELK_UPDATE_PUBKEY")
      return signer().public_key_setting();
    return std::nullopt;
  });
  auto found = run(updater()->check());
  ASSERT_FALSE(found);
  // The kind matters beyond its text: check_for_update decides by it whether to ask again without
  // proxies.
  EXPECT_EQ(found.error().kind, FailureKind::transport);
}

}  // namespace
}  // namespace brelk::update
