/*
 * Exercises the building blocks of a room without a server or a connection: the bounded queue, the
 * merging of state events, the fan-out of pictures to readers, and the translation of wire values
 * and stream ids. The tests build their own objects and share no state, so they can run in any
 * order. Zero waits are used where an item is already queued, so no test depends on another
 * thread.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/mediaroom/room/event_queue.h"
#include "platform/mediaroom/room/remote_track_id.h"
#include "platform/mediaroom/room/state_events.h"
#include "platform/mediaroom/room/tracks.h"
#include "platform/mediaroom/room/wire_mapping.h"

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;

// Capacity 3 and pushes 1 to 5: 4 pushes out 1, 5 pushes out 2, and 3, 4, 5 remain in order.
TEST(BlockingQueue, BoundedQueueDropsTheOldest) {
  BlockingQueue<int> queue(3);
  for (int i = 1; i <= 5; ++i)
    queue.push(i);
  EXPECT_EQ(queue.try_pop(), 3);
  EXPECT_EQ(queue.try_pop(), 4);
  EXPECT_EQ(queue.pop(0ms), 5);
  EXPECT_EQ(queue.try_pop(), std::nullopt);
}

// The value push returns is a running total, not the loss of that one call. Pushing 3 drops 1 and
// returns 1; after a read and a push of 4, pushing 5 drops 3 and returns 2, which leaves 4 and 5.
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

// Of 200,002 events queued here five survive. Speakers form a single state, quality is a state per
// participant, and an arrival is not a state to be replaced, so it must outlast the flood.
TEST(RoomEvents, AFloodOfStateUpdatesHoldsOnlyTheNewestOfEachState) {
  BlockingQueue<RoomEvent> queue;
  queue_room_event(queue, event::ParticipantConnected{.participant = {.identity = "@a:x"}});
  for (int i = 0; i < 100'000; ++i) {
    queue_room_event(queue, event::ActiveSpeakersChanged{.identities = {"@" + std::to_string(i) + ":x"}});
    // Odd rounds report @a:x and even ones @b:x, so the newest of each must be kept side by side.
    queue_room_event(queue, event::ConnectionQualityChanged{.participant_identity = i % 2 ? "@a:x" : "@b:x",
                                                            .quality = ConnectionQuality::poor});
  }
  queue_room_event(queue,
                   event::TrackMuted{.participant_identity = "@a:x", .track_sid = "TR", .muted = true});
  std::vector<RoomEvent> queued;
  while (auto next = queue.try_pop())
    queued.push_back(std::move(*next));
  ASSERT_EQ(queued.size(), 5u) << "one arrival, the newest speakers, two qualities, one mute";
  // The one-time arrival keeps its place at the front and the mute, queued last, stays at the
  // back.
  EXPECT_TRUE(std::holds_alternative<event::ParticipantConnected>(queued.front()));
  EXPECT_TRUE(std::holds_alternative<event::TrackMuted>(queued.back()));
  std::vector<std::string> speakers, qualities;
  for (const auto& item : queued) {
    if (const auto* s = std::get_if<event::ActiveSpeakersChanged>(&item))
      speakers.insert(speakers.end(), s->identities.begin(), s->identities.end());
    if (const auto* q = std::get_if<event::ConnectionQualityChanged>(&item))
      qualities.push_back(q->participant_identity);
  }
  // The last round has i = 99,999, so only its speaker may be left.
  EXPECT_EQ(speakers, std::vector<std::string>{"@99999:x"});
  // Sorted because the order of the two qualities is not part of what is checked.
  std::ranges::sort(qualities);
  EXPECT_EQ(qualities, (std::vector<std::string>{"@a:x", "@b:x"}));
}

// Closing keeps what was queued before it: 1 is still delivered, while 2, pushed afterwards, is
// not.
TEST(BlockingQueue, CloseEndsWaitsAndRefusesMore) {
  BlockingQueue<int> queue;
  queue.push(1);
  queue.close();
  queue.push(2);
  EXPECT_EQ(queue.pop(10ms), 1);
  EXPECT_EQ(queue.pop(10s), std::nullopt);  // returns at once once closed
}

// Being closed is not enough to be finished; a reader that stopped at that point would lose the
// last item.
TEST(BlockingQueue, FinishedOnceClosedAndDrained) {
  BlockingQueue<int> queue;
  queue.push(1);
  EXPECT_FALSE(queue.finished());
  queue.close();
  EXPECT_FALSE(queue.finished());  // a frame is still to be read
  EXPECT_EQ(queue.try_pop(), 1);
  EXPECT_TRUE(queue.finished());
}

TEST(VideoStreams, EveryReaderGetsEachPictureUntilTheEnd) {
  VideoStreams streams;
  auto watch = streams.add_reader();
  auto probe = streams.add_reader();
  // A reader released before the first push must not disturb delivery to the other two.
  auto gone = streams.add_reader();
  gone.reset();
  // An I420 picture has a full luma plane and two quarter-size chroma planes: 2x2 needs 4 + 1 + 1
  // = 6 bytes, and the 4x2 one below 8 + 2 + 2 = 12.
  streams.push(VideoFrame{.width = 2, .height = 2, .i420 = std::vector<std::uint8_t>(6, 16)});
  EXPECT_EQ(watch->try_next()->width, 2);
  EXPECT_EQ(probe->try_next()->width, 2);
  EXPECT_FALSE(watch->ended());
  streams.push(VideoFrame{.width = 4, .height = 2, .i420 = std::vector<std::uint8_t>(12, 16)});
  // Ending the streams leaves queued pictures readable, so each reader reports its end only after
  // taking the 4x2 one.
  streams.end();
  EXPECT_FALSE(probe->ended());  // one picture left
  EXPECT_EQ(probe->next(0ms)->width, 4);
  EXPECT_TRUE(probe->ended());
  EXPECT_EQ(watch->try_next()->width, 4);
  EXPECT_TRUE(watch->ended());
  // A reader that comes after the end finds it ended.
  EXPECT_TRUE(streams.add_reader()->ended());
}

struct ReasonCase {
  wire::DisconnectReason wire;
  DisconnectReason ours;
};

class ReasonMapping : public testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonMapping, KeepsTheProtocolValues) {
  EXPECT_EQ(reason_from_wire(GetParam().wire), GetParam().ours);
}

// The last case casts a number to the wire enum to show that such a value falls back to unknown.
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
  // ASSERT rather than EXPECT, because the checks below index the first track and must not run on
  // an empty list.
  ASSERT_EQ(p.tracks.size(), 1u);
  EXPECT_EQ(p.tracks[0].source, TrackSource::microphone);
  EXPECT_EQ(p.tracks[0].kind, TrackKind::audio);
  EXPECT_TRUE(p.tracks[0].muted);
  EXPECT_EQ(source_to_wire(TrackSource::screen_share_audio), wire::SCREEN_SHARE_AUDIO);
  EXPECT_EQ(quality_from_wire(wire::LOST), ConnectionQuality::lost);
  EXPECT_EQ(quality_from_wire(wire::POOR), ConnectionQuality::poor);
}

// `offered_sid` is the fallback id from the offer, and an `expected` of nullopt means the track is
// dropped.
struct RemoteTrackCase {
  std::string stream_id;
  std::string offered_sid;
  std::optional<RemoteTrackId> expected;
};

// The id must have exactly two parts split by a bar, the first starting with PA_. A second part
// starting with TR_ wins over the offered sid; otherwise the offered sid is used, and if that is
// empty there is no result.
TEST(RemoteTrackId, TheStreamIdNamesTheOwnerAndTheTrackOrTheTrackIsDropped) {
  const std::vector<RemoteTrackCase> cases = {
      {"PA_a|TR_b", "", RemoteTrackId{"PA_a", "TR_b"}},
      {"PA_a|TR_b", "TR_c", RemoteTrackId{"PA_a", "TR_b"}},
      // A stream id without a track part keeps the id the offer gave the section.
      {"PA_a|stream", "TR_c", RemoteTrackId{"PA_a", "TR_c"}},
      {"PA_a", "TR_c", std::nullopt},
      {"PA_a|TR_b|z", "TR_c", std::nullopt},
      {"PA_a|stream", "", std::nullopt},
      {"PA_a|TRx", "", std::nullopt},
      {"somebody|TR_b", "", std::nullopt},
      {"", "TR_c", std::nullopt},
  };
  for (const auto& c : cases) {
    // The streamed ids tell which row failed, as all rows share this one check.
    EXPECT_EQ(resolve_remote_track(c.stream_id, c.offered_sid), c.expected)
        << c.stream_id << " " << c.offered_sid;
  }
}

}  // namespace
}  // namespace brelk::mediaroom
