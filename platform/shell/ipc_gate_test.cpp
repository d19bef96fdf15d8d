/*
 * Checks which Origin headers are accepted and which body limit a content type gets.
 */
#include "platform/shell/ipc_gate.h"

#include <gtest/gtest.h>

namespace brelk::shell {
namespace {

TEST(IpcGate, OnlyFramesOfOurOriginAreHeard) {
  struct Case {
    std::vector<HttpHeader> headers;
    bool heard;
  };
  const std::vector<Case> cases = {
      {{{"origin", "brelk://localhost"}, {"content-type", "application/json"}}, true},
      {{{"content-type", "application/json"}}, true},  // the page check alone decides
      {{{"origin", "null"}}, false},                    // a sandboxed frame
      {{{"origin", "https://evil.example"}}, false},
      {{{"origin", "brelk://localhost.evil"}}, false},
      {{{"origin", "brelk://localhost"}, {"origin", "https://evil.example"}}, false},
      {{{"origin", ""}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_own_frame(c.headers), c.heard) << (c.headers.empty() ? "" : c.headers.front().value);
  }
}

TEST(IpcGate, JsonBodiesAreCappedTighterThanFiles) {
  // The charset variant below must not slip into the raw limit, which is 1 GiB against 4 MiB for
  // JSON.
  EXPECT_EQ(body_limit("application/json"), kMaxJsonBody);
  EXPECT_EQ(body_limit("application/json; charset=utf-8"), kMaxJsonBody);
  EXPECT_EQ(body_limit("image/png"), kMaxRawBody);
  EXPECT_EQ(body_limit(""), kMaxRawBody);
  EXPECT_LT(kMaxJsonBody, kMaxRawBody);
}

}  // namespace
}  // namespace brelk::shell
