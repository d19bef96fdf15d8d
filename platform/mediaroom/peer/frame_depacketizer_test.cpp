/*
 * Cuts frames into packets with the real packetizer, withholds or repeats some, and checks which
 * frames the depacketizer gives back. Frames 0 and 3 are key frames, so a loss in one group of
 * frames can be seen to end at the next key frame. The same loss cases run for H.264 and VP9.
 */
#include "platform/mediaroom/peer/frame_depacketizer.h"

#include <gtest/gtest.h>

#include "platform/mediaroom/peer/frame_packetizer.h"

namespace brelk::mediaroom {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame of `size` bytes in the codec's form: an H.264 access unit (parameter sets before key
// frames) with long start codes, or plain bytes for VP9.
Bytes frame_of(VideoCodec codec, std::size_t size, bool key, std::uint8_t seed) {
  // The filler bytes run from 1 to 101 for the seeds used here. With no zero among them, they
  // cannot form a start code that would split the H.264 unit.
  Bytes out;
  if (codec == VideoCodec::h264) {
    if (key)
      out = {0, 0, 0, 1, 0x67, 0x42, 0xc0, 0x1e, 0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80};
    out.insert(out.end(), {0, 0, 0, 1, static_cast<std::uint8_t>(key ? 0x65 : 0x41)});
  }
  while (out.size() < size)
    out.push_back(static_cast<std::uint8_t>(seed + out.size() % 97 + 1));
  return out;
}

struct Sent {
  std::vector<Bytes> frames;
  std::vector<std::vector<Bytes>> packets;  // per frame
};

// Five frames, the first and the fourth key frames, each two or more packets long.
Sent send(VideoCodec codec) {
  auto packetizer = make_frame_packetizer(codec, 7, 100, 120);
  Sent sent;
  for (int i = 0; i < 5; ++i) {
    const bool key = i == 0 || i == 3;
    sent.frames.push_back(
        frame_of(codec, 300 + 10 * static_cast<std::size_t>(i), key, static_cast<std::uint8_t>(i)));
    // The frames are 3000 ticks apart, 12000 from first to last, so a whole run lies within the
    // one-second limit on key frame requests.
    sent.packets.push_back(packetizer->packetize({.data = sent.frames.back(),
                                                  .timestamp = 3000u * static_cast<std::uint32_t>(i + 1),
                                                  .key_frame = key,
                                                  .width = 64,
                                                  .height = 48}));
  }
  return sent;
}

TEST(FrameDepacketizer, DropsFramesMissingAPacketUntilTheNextKeyFrame) {
  struct Loss {
    int frame;
    int packet;  // -1: the frame's last
  };
  struct Case {
    const char* name;
    std::vector<Loss> lost;
    std::vector<int> received;  // frames that come out whole
    bool requests_key_frame;
  };
  // A loss costs its own frame and the delta frames after it. Losing fragment 1 of frame 1 also
  // takes frame 2, which arrives whole but cannot be decoded, and frame 3 starts afresh. When the
  // marked last packet of frame 1 is lost, the gap shows only at the first packet of frame 2. A
  // loss in frame 3 leaves no later key frame, so frame 4 is gone too.
  const Case cases[] = {
      {"nothing lost", {}, {0, 1, 2, 3, 4}, false},
      {"a middle fragment of a delta frame", {{1, 1}}, {0, 3, 4}, true},
      {"the first fragment of a delta frame", {{2, 0}}, {0, 1, 3, 4}, true},
      {"the marked last packet", {{1, -1}}, {0, 3, 4}, true},
      {"a fragment of the second key frame", {{3, 1}}, {0, 1, 2}, true},
      {"a fragment of the first key frame", {{0, 1}}, {3, 4}, true},
  };
  for (auto codec : {VideoCodec::h264, VideoCodec::vp9}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(codec_mime(codec)) + ": " + c.name);
      const auto sent = send(codec);
      auto depacketizer = make_frame_depacketizer(codec == VideoCodec::h264 ? "H264" : "VP9");
      ASSERT_TRUE(depacketizer.has_value());
      std::vector<int> received;
      bool requested = false;
      for (int f = 0; f < 5; ++f) {
        const auto& packets = sent.packets[static_cast<std::size_t>(f)];
        // With three packets or more, packet 1 is neither the first nor the last, as the middle
        // fragment cases need.
        ASSERT_GE(packets.size(), 3u);
        for (int p = 0; p < static_cast<int>(packets.size()); ++p) {
          const bool dropped = std::any_of(c.lost.begin(), c.lost.end(), [&](const Loss& l) {
            return l.frame == f &&
                   (l.packet == p || (l.packet == -1 && p + 1 == static_cast<int>(packets.size())));
          });
          if (dropped)
            continue;
          auto out = depacketizer->push(packets[static_cast<std::size_t>(p)]);
          // Collected over all packets, since the request comes with the packet that reveals the
          // loss, not with the end of a frame.
          requested |= out.request_key_frame;
          if (out.frame) {
            EXPECT_EQ(out.frame->data, sent.frames[static_cast<std::size_t>(f)]);
            EXPECT_EQ(out.frame->key_frame, f == 0 || f == 3);
            EXPECT_EQ(out.frame->timestamp, 3000u * static_cast<std::uint32_t>(f + 1));
            received.push_back(f);
          }
        }
      }
      EXPECT_EQ(received, c.received);
      EXPECT_EQ(requested, c.requests_key_frame);
    }
  }
}

TEST(FrameDepacketizer, IgnoresRepeatsAndWaitsForAKeyFrameFirst) {
  const auto sent = send(VideoCodec::vp9);
  auto depacketizer = make_frame_depacketizer("VP9");
  ASSERT_TRUE(depacketizer.has_value());
  // Joining late: delta frames 1 and 2 go unshown, with one key frame request (they are within a
  // second); key frame 3 shows.
  int requests = 0;
  std::vector<int> received;
  // Starting at frame 1 leaves the depacketizer without a key frame. Each packet goes in twice;
  // the second has a sequence step of 0 and is ignored, so no frame comes out double.
  for (int f = 1; f < 5; ++f) {
    for (const auto& p : sent.packets[static_cast<std::size_t>(f)]) {
      for (int repeat = 0; repeat < 2; ++repeat) {
        auto out = depacketizer->push(p);
        requests += out.request_key_frame ? 1 : 0;
        if (out.frame)
          received.push_back(f);
      }
    }
  }
  EXPECT_EQ(received, (std::vector<int>{3, 4}));
  // Frame 1 asks at timestamp 6000; frame 2, dropped at 9000, is only 3000 ticks later and stays
  // quiet.
  EXPECT_EQ(requests, 1);
  // Three bytes are too short for the 12-byte RTP header, so the packet yields nothing.
  EXPECT_FALSE(depacketizer->push(Bytes{1, 2, 3}).frame.has_value());
  EXPECT_FALSE(make_frame_depacketizer("VP8").has_value());
}

}  // namespace
}  // namespace brelk::mediaroom
