/*
 * Checks that a candidate survives the trip through JSON, and which inputs are refused or filled
 * in with defaults.
 */
#include "platform/mediaroom/signal/candidate.h"

#include <gtest/gtest.h>

namespace brelk::mediaroom {
namespace {

TEST(Candidate, RoundTripsThroughJson) {
  const IceCandidate c{"candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host", "0", 0};
  auto back = candidate_from_json(candidate_to_json(c));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->candidate, c.candidate);
  EXPECT_EQ(back->sdp_mid, "0");
  EXPECT_EQ(back->sdp_mline_index, 0u);
  // Position 1 is right after the opening brace, so "candidate" must be the first key.
  EXPECT_EQ(candidate_to_json(c).find("\"candidate\""), 1u);
}

TEST(Candidate, RefusesWhatIsNotACandidate) {
  for (const char* text : {"", "[]", "{}", "{\"candidate\":5}", "not json"}) {
    EXPECT_FALSE(candidate_from_json(text).has_value()) << text;
  }
  // A bad index alone does not make the candidate unreadable.
  auto partial = candidate_from_json(R"({"candidate":"candidate:x","sdpMLineIndex":-1})");
  ASSERT_TRUE(partial.has_value());
  EXPECT_EQ(partial->sdp_mline_index, 0u);
}

}  // namespace
}  // namespace brelk::mediaroom
