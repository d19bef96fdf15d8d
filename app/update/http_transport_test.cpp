/*
 * Checks the HTTP transport end to end: a real updater finds, downloads and verifies a package
 * from a local feed server, all on one io_context driven by the test itself. A second test covers
 * an updater built with no transport.
 */
#include "app/update/http_transport.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "base/env/env.h"
#include "core/update/check.h"
#include "testing/updates/feed_server.h"

namespace brelk::app {
namespace {

using testing_updates::FeedServer;

// One signer for the whole process, so the public key in the settings matches the signature on the
// published package.
const testing_updates::TestSigner& signer() {
  static const testing_updates::TestSigner s;
  return s;
}

// A coroutine of its own: a capturing lambda coroutine would outlive its captures.
update::Task<update::Outcome<std::string>> check_and_download(std::shared_ptr<update::Updater> updater,
                                                              std::uint64_t* done,
                                                              std::optional<std::uint64_t>* announced) {
  auto found = co_await updater->check();
  if (!found || !*found) {
    co_return update::failure(update::FailureKind::other, "no update found");
  }
  // The lambda copies the two pointers, so what they point to must outlive the download. Byte
  // counts are added up, while the announced total is simply overwritten.
  co_return co_await updater->download(**found, [=](std::size_t n, std::optional<std::uint64_t> total) {
    *done += n;
    *announced = total;
  });
}

TEST(HttpTransport, ChecksAndDownloadsFromTheFeedDouble) {
  if (!have_http_transport()) {
    GTEST_SKIP() << "this build has no HTTP client";
  }
  FeedServer feed;
  // Names other than these two read as unset. The source refers to the feed, which is declared
  // first and so destroyed last.
  env::ScopedSource env([&](std::string_view name) -> std::optional<std::string> {
    if (name == "BRELK_UPDATE_URL")
      return feed.url();
    if (name == "BRELK_UPDATE_PUBKEY")
      return signer().public_key_setting();
    return std::nullopt;
  });
  const std::string package(200000, 'h');
  // One patch version above the 0.5.14 given to the updater below, so the check has something to
  // offer.
  feed.publish("0.5.15", package, signer());
  boost::asio::io_context io;
  auto built = update::build_updater(update::UpdaterSettings{}, "0.5.14", http_transports(io.get_executor()),
                                     nullptr, true);
  ASSERT_TRUE(built) << built.error().message();
  auto updater = *built;
  std::uint64_t done = 0;
  std::optional<std::uint64_t> announced;
  auto future =
      boost::asio::co_spawn(io, check_and_download(updater, &done, &announced), boost::asio::use_future);
  // Runs the coroutine to its end on this thread. Without it the future would never become ready
  // and get() would block.
  io.run();
  auto bytes = future.get();
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(*bytes, package);
  EXPECT_EQ(done, package.size());
  // Holds only if the Content-Length header was present and parsed, because an empty optional does
  // not equal a number.
  EXPECT_EQ(announced, package.size());
}

TEST(HttpTransport, WithoutItTheUpdaterCannotBeBuilt) {
  // The empty factory is passed directly, so this case runs in builds with and without the HTTP
  // client.
  auto built =
      update::build_updater(update::UpdaterSettings{}, "0.5.14", update::TransportFactory{}, nullptr, false);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message(), "this build cannot reach the update feed");
}

}  // namespace
}  // namespace brelk::app
