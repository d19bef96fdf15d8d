/*
 * Feeds tables of samples to the two classifiers and a run of failure counts to the back-off. The
 * error table pairs a text with an optional kind and expects the kind to decide; the label table
 * has texts only and expects their words to decide. Each expectation prints its sample, so a
 * failing row can be told from the others.
 */
#include "core/state/connection_status.h"

#include <gtest/gtest.h>

#include <optional>

namespace brelk::state {
namespace {

using Cause = TransportFailure::Cause;

TEST(ConnectionStatus, NetworkErrorsClassifyByTheirKind) {
  struct Case {
    std::string text;
    std::optional<ErrorKind> kind;
    std::string status;
  };
  // Two rows share the text "timed out" and differ only in server_reached, yet expect different
  // words, so a classifier that went by the text would fail here. The row without a kind expects
  // server_down as the fallback.
  for (const auto& [text, kind, status] : std::vector<Case>{
           {"error sending request: Could not resolve host: dns error",
            TransportFailure{Cause::name_resolution}, "offline"},
           {"CONNECTION RESET by peer", TransportFailure{Cause::reset}, "offline"},
           {"timed out", TransportFailure{Cause::timed_out}, "offline"},
           // The server was reached and then kept its answer: the network works, the server does not.
           {"timed out", TransportFailure{.cause = Cause::timed_out, .server_reached = true}, "server_down"},
           {"the answer came too slowly", TransportFailure{.cause = Cause::timed_out, .server_reached = true},
            "server_down"},
           {"io: os error 101", TransportFailure{Cause::unreachable}, "offline"},
           {"[502] Bad Gateway", ServerAnswer{502}, "server_down"},
           {"error sending request: Connection refused", TransportFailure{Cause::refused}, "server_down"},
           {"TLS handshake failed", TransportFailure{Cause::other}, "server_down"},
           {"", std::nullopt, "server_down"},
           // The server's gateway timed out, not the user's network: the words would say otherwise.
           {"[504] Gateway Timeout", ServerAnswer{504}, "server_down"},
           {"cancelled", TransportFailure{Cause::cancelled}, "server_down"},
           {"sync: error sending request: unreachable", TransportFailure{Cause::unreachable, true},
            "offline"},
       }) {
    Error error(text);
    if (kind) {
      // with_kind is called on the moved error, and its result is assigned back so that the check
      // below sees the kind.
      error = std::move(error).with_kind(*kind);
    }
    // The added context wraps the error the way a caller further up might; the kind has to survive
    // it.
    EXPECT_EQ(classify_network_error(error.context("sync")), status) << text;
  }
}

TEST(ConnectionStatus, RouteLabelsClassifyByTheirWords) {
  struct Case {
    std::string label;
    std::string status;
  };
  // The upper-case row shows that case is ignored. The empty label contains no marker and so falls
  // through to server_down.
  for (const auto& [label, status] : std::vector<Case>{
           {"error sending request: Could not resolve host: dns error", "offline"},
           {"CONNECTION RESET by peer", "offline"},
           {"timed out", "offline"},
           {"io: os error 101", "offline"},
           {"[502] Bad Gateway", "server_down"},
           {"error sending request: Connection refused", "server_down"},
           {"TLS handshake failed", "server_down"},
           {"", "server_down"},
       }) {
    EXPECT_EQ(classify_route_label(label), status) << label;
  }
}

TEST(ConnectionStatus, BackoffGrowsToThirtySeconds) {
  std::vector<long> waits;
  // Counts 1 to 5 walk through the whole table; 6 and 7 lie past its end and show that the wait
  // stops growing at 30 s.
  for (std::uint32_t failures = 1; failures <= 7; ++failures) {
    waits.push_back(static_cast<long>(sync_backoff(failures).count()));
  }
  EXPECT_EQ(waits, (std::vector<long>{1, 2, 4, 8, 15, 30, 30}));
}

}  // namespace
}  // namespace brelk::state
