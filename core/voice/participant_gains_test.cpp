#include "core/voice/participant_gains.h"

#include <gtest/gtest.h>

namespace brelk::voice {
namespace {

TEST(ParticipantGains, VolumesBecomeThousandthsCappedAtTwiceAndZeroWhenMuted) {
  struct Case {
    std::uint32_t volume;
    bool muted;
    std::uint64_t gain;
  };
  for (const Case& c : {Case{100, false, 1000}, Case{250, false, 2000}, Case{200, false, 2000},
                        Case{0, false, 0}, Case{150, true, 0}, Case{37, false, 370}}) {
    EXPECT_EQ(gain_of(c.volume, c.muted), c.gain) << c.volume << " " << c.muted;
  }
}

TEST(ParticipantGains, AChoiceReachesEverySourceOfTheMemberAndLaterOnes) {
  ParticipantGains gains;
  auto first = gains.add_source("ann");
  auto other = gains.add_source("bob");
  EXPECT_EQ(first->load(), 1000u);
  gains.set("ann", 150, false);
  auto second = gains.add_source("ann");
  EXPECT_EQ(first->load(), 1500u);
  EXPECT_EQ(second->load(), 1500u);
  EXPECT_EQ(other->load(), 1000u);
  gains.set("carl", 50, false);  // no source yet: only recorded
  EXPECT_EQ(gains.add_source("carl")->load(), 500u);
}

TEST(ParticipantGains, ScalingSaturatesAtSixteenBits) {
  std::vector<std::int16_t> samples{1000, -1000, 30000, -30000};
  apply_gain(samples, 2000);
  EXPECT_EQ(samples, (std::vector<std::int16_t>{2000, -2000, 32767, -32768}));
  apply_gain(samples, 0);
  EXPECT_EQ(samples, (std::vector<std::int16_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace brelk::voice
