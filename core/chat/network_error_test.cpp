/*
 * Checks which send failures are worth another attempt, first on errors built by hand, then on
 * errors that a real client gets from a misbehaving homeserver. The second test also checks the
 * connection status derived from the same error, since the two judgements are separate: a 403 is
 * not retried, yet its status is "server_down". Both rest on the error's kind, which has to
 * survive the contexts added on the way up.
 */
#include "core/chat/network_error.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/chat/message_send.h"
#include "core/state/connection_status.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::chat {
namespace {

using namespace std::chrono_literals;
using Cause = TransportFailure::Cause;
using homeserver::Fault;

TEST(NetworkErrors, RetryableSendFailures) {
  struct Case {
    std::string text;
    std::optional<ErrorKind> kind;
    bool retry;
  };
  // The kind decides, not the text: "HTTP 5" without a kind is not retried. 520 is, being within
  // 500 to 599, while 429 lies below that range. M_TOO_LARGE rules out a retry even with status
  // 500, and a cancelled request is the one transport cause that is not repeated.
  const std::vector<Case> cases = {
      {"send: timed out", TransportFailure{Cause::timed_out}, true},
      {"send: Network is unreachable", TransportFailure{Cause::unreachable}, true},
      {"send: [502] Bad Gateway", ServerAnswer{502}, true},
      {"send: HTTP 503", ServerAnswer{503}, true},
      {"file too large: 9 > 5 bytes HTTP 5", std::nullopt, false},
      {"unknown room !r:hs", std::nullopt, false},
      {"send: [403 / M_FORBIDDEN] no", ServerAnswer{403, "M_FORBIDDEN"}, false},
      {"send: error sending request: Empty reply from server", TransportFailure{Cause::other}, true},
      {"send: error sending request: Connection refused", TransportFailure{Cause::refused}, true},
      {"cancelled", TransportFailure{Cause::cancelled}, false},
      {"send: [413 / M_TOO_LARGE] too big", ServerAnswer{413, "M_TOO_LARGE"}, false},
      {"send: [500 / M_TOO_LARGE] too big", ServerAnswer{500, "M_TOO_LARGE"}, false},
      {"send: [520] Unknown", ServerAnswer{520}, true},
      {"send: [429 / M_LIMIT_EXCEEDED] slow down", ServerAnswer{429, "M_LIMIT_EXCEEDED"}, false},
  };
  for (const auto& c : cases) {
    Error error(c.text);
    if (c.kind) {
      error = std::move(error).with_kind(*c.kind);
    }
    // Wrapped once more, so the case also shows that a context does not hide the kind.
    EXPECT_EQ(retryable_send_failure(error.context("outbox")), c.retry) << c.text;
  }
}

// A port nothing listens on.
unsigned short closed_port() {
  // Port 0 lets the system choose a free port. The acceptor closes on return, and the number is
  // left without its listener.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// A fault to plant, and the kind, retry answer and status word its error must lead to.
struct RealFailure {
  std::string name;
  Fault fault;
  ErrorKind kind;
  bool retry;
  std::string status;
};

// Sends through the Matrix client to the homeserver double while it misbehaves, and judges the error
// the whole way up made.
TEST(NetworkErrors, RealFailuresAreJudgedByWhatHappened) {
  // Declared before the accounts that use it, so it is destroyed after them.
  homeserver::Server server;
  matrix::testing::TestAccounts accounts(server);
  // The 300 ms limit is far below the 10 s latency fault, so that case ends in a timeout. With no
  // retries the client hands back the failure instead of trying again itself.
  auto alice = accounts.signed_in("alice", {.timeout = 300ms, .retries = 0});
  auto room = accounts.run(alice->create_room(json{{"name", "Plans"}}));
  ASSERT_TRUE(room) << room.error().chain_text();
  auto send = [&](std::shared_ptr<matrix::Client> client) {
    // The null directory turns the room check off, so the failures come from the request.
    return accounts.run(
        send_text_message(std::move(client), nullptr,
                          TextMessage{*room, "hi", std::nullopt, {}, std::nullopt, std::nullopt}, "txn"));
  };

  // A dropped connection and a reset one are both retried but read differently to the user:
  // "server_down" for the first, "offline" for the second. The 502 is planted without an errcode
  // and arrives as M_UNKNOWN.
  const std::vector<RealFailure> cases = {
      {"ServerError",
       {.kind = Fault::Kind::status, .status = 502},
       ServerAnswer{502, "M_UNKNOWN"},
       true,
       "server_down"},
      {"TooLarge",
       {.kind = Fault::Kind::status, .status = 413, .errcode = "M_TOO_LARGE"},
       ServerAnswer{413, "M_TOO_LARGE"},
       false,
       "server_down"},
      {"Forbidden",
       {.kind = Fault::Kind::status, .status = 403, .errcode = "M_FORBIDDEN"},
       ServerAnswer{403, "M_FORBIDDEN"},
       false,
       "server_down"},
      {"RateLimited",
       {.kind = Fault::Kind::rate_limit, .retry_after_ms = 100},
       ServerAnswer{429, "M_LIMIT_EXCEEDED"},
       false,
       "server_down"},
      {"EmptyReply",
       {.kind = Fault::Kind::drop},
       TransportFailure{.cause = Cause::other, .server_reached = true},
       true,
       "server_down"},
      {"Reset",
       {.kind = Fault::Kind::reset},
       TransportFailure{.cause = Cause::reset, .server_reached = true},
       true,
       "offline"},
      // The server was reached and kept its answer: it is the server that does not answer.
      {"NoAnswerInTime",
       {.kind = Fault::Kind::latency, .latency = 10s},
       TransportFailure{.cause = Cause::timed_out, .server_reached = true},
       true,
       "server_down"},
  };
  for (const auto& c : cases) {
    Fault fault = c.fault;
    // Limits the fault to message sends; other requests of the client are answered as usual.
    fault.path_contains = "/send/";
    fault.times = 2;  // curl sends a request that died on a reused connection once more on a fresh one
    server.add_fault(fault);
    auto sent = send(alice);
    // A fault planted for two uses may have been hit once; the remainder must not reach the next
    // case.
    server.clear_faults();
    ASSERT_FALSE(sent) << c.name;
    // `kind()` is null for an error without one, so this comes before the dereference.
    ASSERT_NE(sent.error().kind(), nullptr) << c.name;
    EXPECT_EQ(*sent.error().kind(), c.kind) << c.name << ": " << sent.error().chain_text();
    EXPECT_EQ(retryable_send_failure(sent.error()), c.retry) << c.name << ": " << sent.error().chain_text();
    EXPECT_EQ(state::classify_network_error(sent.error()), c.status)
        << c.name << ": " << sent.error().chain_text();
  }

  // The server is gone: nothing accepts the connection.
  auto http = std::make_shared<http::Client>(accounts.pool().get_executor());
  auto gone = std::make_shared<matrix::Client>(http, "http://127.0.0.1:" + std::to_string(closed_port()),
                                               matrix::RequestConfig{.retries = 0});
  // Takes over alice's session, as no login is possible where nothing listens.
  gone->restore(*alice->session());
  auto refused = send(gone);
  ASSERT_FALSE(refused);
  ASSERT_NE(refused.error().kind(), nullptr);
  // Unlike the transport failures in the table, this one is expected without `server_reached`,
  // because no connection came about.
  EXPECT_EQ(*refused.error().kind(), ErrorKind(TransportFailure{Cause::refused}))
      << refused.error().chain_text();
  EXPECT_TRUE(retryable_send_failure(refused.error()));
  EXPECT_EQ(state::classify_network_error(refused.error()), "server_down");
}

}  // namespace
}  // namespace brelk::chat
