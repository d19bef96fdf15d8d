#include <gtest/gtest.h>

#include "platform/mediaroom/room/event_queue.h"
#include "platform/mediaroom/room/wire_mapping.h"

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;

TEST(BlockingQueue, BoundedQueueDropsTheOldest) {
  BlockingQueue<int> queue(3);
  for (int i = 1; i <= 5; ++i)
    queue.push(i);
  EXPECT_EQ(queue.try_pop(), 3);
  EXPECT_EQ(queue.try_pop(), 4);
  EXPECT_EQ(queue.pop(0ms), 5);
  EXPECT_EQ(queue.try_pop(), std::nullopt);
}

TEST(BlockingQueue, CountsWhatAFullQueueDropsAndNeverDropsWithRoom) {
  BlockingQueue<int> queue(2);
  EXPECT_EQ(queue.push(1), std::nullopt);
  EXPECT_EQ(queue.push(2), std::nullopt);
  EXPECT_EQ(queue.push(3), 1u);
  // The reader made room: the next frame goes in with nothing dropped.
  EXPECT_EQ(queue.try_pop(), 2);
  EXPECT_EQ(queue.push(4), std::nullopt);
  EXPECT_EQ(queue.push(5), 2u);
  EXPECT_EQ(queue.try_pop(), 4);
  EXPECT_EQ(queue.try_pop(), 5);
}

TEST(BlockingQueue, CloseEndsWaitsAndRefusesMore) {
  BlockingQueue<int> queue;
  queue.push(1);
  queue.close();
  queue.push(2);
  EXPECT_EQ(queue.pop(10ms), 1);
  EXPECT_EQ(queue.pop(10s), std::nullopt);  // returns at once once closed
}

struct ReasonCase {
  wire::DisconnectReason wire;
  DisconnectReason ours;
};

class ReasonMapping : public testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonMapping, KeepsTheProtocolValues) {
  EXPECT_EQ(reason_from_wire(GetParam().wire), GetParam().ours);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, ReasonMapping,
    testing::Values(ReasonCase{wire::UNKNOWN_REASON, DisconnectReason::unknown},
                    ReasonCase{wire::CLIENT_INITIATED, DisconnectReason::client_initiated},
                    ReasonCase{wire::DUPLICATE_IDENTITY, DisconnectReason::duplicate_identity},
                    ReasonCase{wire::SIGNAL_CLOSE, DisconnectReason::signal_close},
                    ReasonCase{wire::MEDIA_FAILURE, DisconnectReason::media_failure},
                    ReasonCase{static_cast<wire::DisconnectReason>(99), DisconnectReason::unknown}));

TEST(WireMapping, ParticipantsAndTracks) {
  wire::ParticipantInfo info;
  info.set_sid("PA_1");
  info.set_identity("@a:x");
  info.set_name("A");
  auto* track = info.add_tracks();
  track->set_sid("TR_1");
  track->set_name("microphone");
  track->set_type(wire::AUDIO);
  track->set_source(wire::MICROPHONE);
  track->set_muted(true);
  const auto p = participant_from_wire(info);
  EXPECT_EQ(p.identity, "@a:x");
  ASSERT_EQ(p.tracks.size(), 1u);
  EXPECT_EQ(p.tracks[0].source, TrackSource::microphone);
  EXPECT_EQ(p.tracks[0].kind, TrackKind::audio);
  EXPECT_TRUE(p.tracks[0].muted);
  EXPECT_EQ(source_to_wire(TrackSource::screen_share_audio), wire::SCREEN_SHARE_AUDIO);
  EXPECT_EQ(quality_from_wire(wire::LOST), ConnectionQuality::lost);
  EXPECT_EQ(quality_from_wire(wire::POOR), ConnectionQuality::poor);
}

}  // namespace
}  // namespace brelk::mediaroom
