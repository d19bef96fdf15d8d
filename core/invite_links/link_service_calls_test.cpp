/*
 * Runs the link service calls against a recording sender and checks the time-outs, addresses and
 * headers of what they sent. The order of the calls matters, because the checks pick requests by
 * index: 0 to 2 are the newcomer tries, 3 the registration, 4 the drop, 5 the short link and 6 the
 * template.
 */
#include "core/invite_links/link_service_calls.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/invite_links/discord_template.h"
#include "core/rooms/test_step_clock.h"

namespace brelk::invite_links {
namespace {

// Answers every request with a 503 and keeps what was asked.
class Recorder final : public http::Sender {
 public:
  rt::Task<Result<http::Response>> send(http::Request request) override {
    requests.push_back(std::move(request));
    // A 503 takes the newcomer code through all its tries, while the other calls stop after one
    // request.
    co_return http::Response{.status = 503};
  }
  std::vector<http::Request> requests;
};

// run() returns once the task has finished, so get() does not block, and it rethrows an exception
// the task ended with.
template <class T>
T run(rt::Task<T> task) {
  boost::asio::io_context context;
  auto future = boost::asio::co_spawn(context, std::move(task), boost::asio::use_future);
  context.run();
  return future.get();
}

TEST(LinkServiceCalls, EveryRequestHasATimeOutSoNoDialogWaitsForever) {
  Recorder http;
  rooms::testing::StepClock clock;
  auto client =
      std::make_shared<matrix::Client>(std::make_shared<Recorder>(), "https://hs.example:8448/base");
  // Without a token the calls that need one would return before sending, and nothing would be
  // recorded.
  client->restore({.user_id = "@a:hs.example", .device_id = "D", .access_token = "T"});
  const LinkSettings settings{.maker_homeserver_url = "https://maker.example/x"};
  (void)run(request_newcomer_code(http, *client, clock));
  (void)run(register_short_code(http, *client, "2.s.l.k.", 0));
  run(drop_short_code(http, *client, "AbCd1234"));
  (void)run(resolve_short_link(http, "https://join.zorv.org/t/AbCd1234", settings));
  (void)run(fetch_discord_template(http, *client, "abc", settings));
  // An assertion that stops the test, since the indexing below relies on the count.
  ASSERT_EQ(http.requests.size(), 7u);  // three tries for the newcomer code
  for (const auto& request : http.requests) {
    EXPECT_TRUE(request.timeout.has_value()) << request.url;
  }
  EXPECT_EQ(http.requests[0].url, "https://hs.example:8448/base/_zorv/invites/new");
  EXPECT_EQ(http.requests[3].url, "https://hs.example:8448/_zorv/links");
  EXPECT_EQ(http.requests[5].url, "https://maker.example/_zorv/links/AbCd1234");
  // The maker's service is another host than the session's: it gets no token.
  EXPECT_TRUE(http.requests[6].headers.empty());
  EXPECT_EQ(http.requests[3].headers.front().second, "Bearer T");
}

}  // namespace
}  // namespace brelk::invite_links
