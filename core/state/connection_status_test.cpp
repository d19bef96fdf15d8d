#include "core/state/connection_status.h"

#include <gtest/gtest.h>

namespace brelk::state {
namespace {

TEST(ConnectionStatus, NetworkErrorsClassifyByTheirWords) {
  struct Case {
    std::string text;
    std::string kind;
  };
  for (const auto& [text, kind] : std::vector<Case>{
           {"error sending request: Could not resolve host: dns error", "offline"},
           {"CONNECTION RESET by peer", "offline"},
           {"timed out", "offline"},
           {"io: os error 101", "offline"},
           {"[502] Bad Gateway", "server_down"},
           {"error sending request: Connection refused", "server_down"},
           {"TLS handshake failed", "server_down"},
           {"", "server_down"},
       }) {
    EXPECT_EQ(classify_network_error(text), kind) << text;
  }
}

TEST(ConnectionStatus, BackoffGrowsToThirtySeconds) {
  std::vector<long> waits;
  for (std::uint32_t failures = 1; failures <= 7; ++failures) {
    waits.push_back(static_cast<long>(sync_backoff(failures).count()));
  }
  EXPECT_EQ(waits, (std::vector<long>{1, 2, 4, 8, 15, 30, 30}));
}

}  // namespace
}  // namespace brelk::state
