#include "base/text/participant_identity.h"

#include <gtest/gtest.h>

namespace brelk {
namespace {

TEST(ParticipantIdentity, IsTheUnpaddedDigestOfTheIdPair) {
  // sha256 of ["@a:x","DEV"], base64 without padding.
  EXPECT_EQ(participant_identity("@a:x", "DEV"), "1pWUCIyOc8YeqalIoPMzlvFFTIHvZ0czGA9S71rVmic");
  EXPECT_NE(participant_identity("@a:x", "DEV"), participant_identity("@a:x", "DEW"));
  // The pair is JSON, so a separator inside an id cannot make two pairs collide.
  EXPECT_NE(participant_identity("@a:x\",\"D", "EV"), participant_identity("@a:x", "D\",\"EV"));
}

}  // namespace
}  // namespace brelk
