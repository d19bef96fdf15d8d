/*
 * Drives LayerSwitch with scripted packets and checks, packet by packet, what is forwarded and
 * when a key frame is requested again. No network or clock is involved: time is whatever RTP
 * timestamp a packet carries.
 */
#include "testing/mediaserver/layer_switch.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelk::mediaserver {
namespace {

// Both sources share one media section and differ by SSRC alone, so the tests depend on the SSRC
// being compared as well as the mid.
const LayerSource kLow{.mid = "1", .ssrc = 11};
const LayerSource kHigh{.mid = "1", .ssrc = 33};

struct Packet {
  LayerSource source;
  std::optional<bool> key_frame_start;
  std::uint32_t timestamp;
  bool forwarded;
  bool asks_again = false;
};

// State stays in `layers` between calls, so a test can play some packets, switch, and play on from
// there. Packet numbers in failures start again at 0 with each call.
void play(LayerSwitch& layers, const std::vector<Packet>& packets) {
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const auto& p = packets[i];
    const auto step = layers.on_packet(p.source, p.key_frame_start, p.timestamp);
    EXPECT_EQ(step.forward, p.forwarded) << "packet " << i;
    EXPECT_EQ(step.ask_key_frame, p.asks_again) << "packet " << i;
  }
}

TEST(LayerSwitch, TheFirstLayerStartsAtItsKeyFrame) {
  LayerSwitch layers;
  EXPECT_TRUE(layers.switch_to(kLow));
  play(layers, {{kLow, false, 0, false},
                {kHigh, true, 0, false},
                {kLow, true, 3000, true},
                {kLow, false, 3000, true}});
  EXPECT_EQ(layers.sent(), kLow);
  EXPECT_FALSE(layers.waiting());
}

TEST(LayerSwitch, TheLayerSentGoesOnUntilTheNextOneStartsAKeyFrame) {
  LayerSwitch layers;
  layers.switch_to(kLow);
  play(layers, {{kLow, true, 0, true}});
  EXPECT_TRUE(layers.switch_to(kHigh));
  play(layers, {{kHigh, false, 100, false},
                {kLow, false, 6000, true},
                {kHigh, true, 6100, true},
                {kLow, false, 12000, false},
                {kHigh, false, 12100, true}});
  EXPECT_EQ(layers.sent(), kHigh);
}

TEST(LayerSwitch, AKeyFrameNotComingIsAskedForAgainEveryHalfSecondOfTheLayersTime) {
  LayerSwitch layers;
  layers.switch_to(kLow);
  play(layers, {{kLow, true, 0, true}});
  layers.switch_to(kHigh);
  // The first packet, at 1,000, starts the clock. 40,000 is 39,000 later and too early; 46,000 is
  // exactly 45,000 later, so it asks and restarts the clock, and 91,000 does the same. The late
  // 2,000 gives -89,000, which is under the limit.
  play(layers, {{kHigh, false, 1'000, false},
                {kHigh, false, 40'000, false},
                {kHigh, false, 46'000, false, true},
                {kHigh, false, 80'000, false},
                {kHigh, false, 91'000, false, true},
                // A packet that comes late asks nothing.
                {kHigh, false, 2'000, false},
                {kHigh, true, 95'000, true}});
}

TEST(LayerSwitch, KeyFramesThatCannotBeToldSwitchAtOnce) {
  LayerSwitch layers;
  layers.switch_to(kLow);
  play(layers, {{kLow, std::nullopt, 0, true}});
  layers.switch_to(kHigh);
  // The low layer still goes out at 10 because no packet of the high one has come yet; the first
  // that does completes the switch, and the low layer is dropped from then on.
  play(layers,
       {{kLow, std::nullopt, 10, true}, {kHigh, std::nullopt, 10, true}, {kLow, std::nullopt, 20, false}});
}

TEST(LayerSwitch, NoLayerStopsAtOnceAndSwitchingBackWaitsNoLonger) {
  LayerSwitch layers;
  layers.switch_to(kLow);
  play(layers, {{kLow, true, 0, true}});
  layers.switch_to(kHigh);
  // Back to the layer still sent before the switch was made: nothing to wait for.
  EXPECT_FALSE(layers.switch_to(kLow));
  play(layers, {{kLow, false, 3000, true}, {kHigh, true, 3000, false}});
  EXPECT_FALSE(layers.switch_to({}));
  play(layers, {{kLow, true, 6000, false}});
  EXPECT_FALSE(layers.waiting());
}

TEST(LayerSwitch, ARestartWaitsForTheNextKeyFrame) {
  LayerSwitch layers;
  layers.switch_to(kLow);
  play(layers, {{kLow, true, 0, true}, {kLow, false, 3000, true}});
  // A restart forgets what was sent but keeps the target, so the same layer is waited for again
  // and its packet at 6,000 is held back.
  EXPECT_TRUE(layers.restart());
  play(layers, {{kLow, false, 6000, false}, {kLow, true, 9000, true}});
  LayerSwitch off;
  EXPECT_FALSE(off.restart());
}

}  // namespace
}  // namespace brelk::mediaserver
