#include "platform/mediaroom/peer/jitter_buffer_sizing.h"

#include <gst/rtp/gstrtpbuffer.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "platform/mediaroom/gst/gst_ptr.h"

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;

constexpr guint kMadeWithMs = 100;

// A jitter buffer made with a deep start, fed by hand, whose session maps payload types to `mapped` caps
// ("" maps none).
class SizedJitterBuffer {
 public:
  explicit SizedJitterBuffer(std::string mapped)
      : mapped_(std::move(mapped)), pipeline_(gst_pipeline_new(nullptr)) {
    jitter_buffer_ = gst_element_factory_make("rtpjitterbuffer", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(jitter_buffer_, "latency", kMadeWithMs, nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline_.get()), jitter_buffer_, sink, nullptr);
    gst_element_link(jitter_buffer_, sink);
    g_signal_connect(jitter_buffer_, "request-pt-map", G_CALLBACK(&SizedJitterBuffer::map_payload_type),
                     this);
    sizing_.emplace(jitter_buffer_, AdaptiveJitterLatency::Limits{.floor = 5ms});
    gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
    const GstObjectPtr<GstPad> sink_pad(gst_element_get_static_pad(jitter_buffer_, "sink"));
    gst_pad_set_active(source_.get(), TRUE);
    gst_pad_link(source_.get(), sink_pad.get());
    gst_pad_push_event(source_.get(), gst_event_new_stream_start("received"));
    gst_pad_push_event(source_.get(),
                       gst_event_new_caps(GstCapsPtr(gst_caps_from_string("application/x-rtp")).get()));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_pad_push_event(source_.get(), gst_event_new_segment(&segment));
  }
  ~SizedJitterBuffer() {
    gst_pad_set_active(source_.get(), FALSE);
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  }

  // Packet `seq`, stamped 10 ms after the one before it on the sender's clock, pushed now.
  void push_packet(std::uint16_t seq) {
    GstBuffer* packet = gst_rtp_buffer_new_allocate(20, 0, 0);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    gst_rtp_buffer_map(packet, GST_MAP_WRITE, &rtp);
    gst_rtp_buffer_set_payload_type(&rtp, 111);
    gst_rtp_buffer_set_seq(&rtp, seq);
    gst_rtp_buffer_set_timestamp(&rtp, seq * 480u);
    gst_rtp_buffer_set_ssrc(&rtp, 0x1234);
    gst_rtp_buffer_unmap(&rtp);
    GST_BUFFER_DTS(packet) = seq * 10 * GST_MSECOND;
    gst_pad_push(source_.get(), packet);
  }

  guint depth_ms() const {
    guint latency = 0;
    g_object_get(jitter_buffer_, "latency", &latency, nullptr);
    return latency;
  }

  JitterBufferSizing& sizing() { return *sizing_; }
  GstElement* pipeline() const { return pipeline_.get(); }

 private:
  static GstCaps* map_payload_type(GstElement*, guint, gpointer user) {
    const auto& mapped = static_cast<SizedJitterBuffer*>(user)->mapped_;
    return mapped.empty() ? nullptr : gst_caps_from_string(mapped.c_str());
  }

  std::string mapped_;
  GstObjectPtr<GstElement> pipeline_;
  GstElement* jitter_buffer_ = nullptr;  // owned by the pipeline
  GstObjectPtr<GstPad> source_{GST_PAD(gst_object_ref_sink(gst_pad_new("src", GST_PAD_SRC)))};
  std::optional<JitterBufferSizing> sizing_;
};

// An audio stream starts at the floor with its first packet: held for the deep start, that packet would
// let the ones queued behind it out at once. Other streams keep the depth they were made with.
TEST(JitterBufferSizing, AnAudioStreamStartsAtItsFloorWithItsFirstPacketAndOthersKeepTheirDepth) {
  gst_init(nullptr, nullptr);
  struct Case {
    std::string mapped;
    guint depth_after_first_ms;
  };
  const Case cases[] = {
      {"application/x-rtp,media=audio,payload=111,clock-rate=48000,encoding-name=OPUS", 5},
      {"application/x-rtp,media=video,payload=111,clock-rate=90000,encoding-name=VP8", kMadeWithMs},
      {"", kMadeWithMs},
  };
  for (const auto& c : cases) {
    SizedJitterBuffer buffer(c.mapped);
    buffer.push_packet(1);
    EXPECT_EQ(buffer.depth_ms(), c.depth_after_first_ms) << c.mapped;
  }
}

// The depth follows the packets' lateness from the decoding chain's start, not from the bunched packets
// of the connection's start before it: 100 ms of packets pushed at once would keep it deep for seconds.
TEST(JitterBufferSizing, TheDepthFollowsThePacketsOnceTheStreamIsKnownAsAudio) {
  gst_init(nullptr, nullptr);
  SizedJitterBuffer buffer("application/x-rtp,media=audio,payload=111,clock-rate=48000,encoding-name=OPUS");
  for (std::uint16_t seq = 1; seq <= 10; ++seq)
    buffer.push_packet(seq);
  EXPECT_EQ(buffer.depth_ms(), 5u) << "bunched before the stream was known as audio";
  buffer.sizing().audio_stream(48000);
  for (std::uint16_t seq = 11; seq <= 20; ++seq)
    buffer.push_packet(seq);
  EXPECT_GT(buffer.depth_ms(), 5u) << "bunched once the stream is known as audio";
}

// A stream whose payload type the session did not map yet is sized once its decoding chain says it is
// audio.
TEST(JitterBufferSizing, AStreamKnownAsAudioLaterIsSizedFromItsNextPacket) {
  gst_init(nullptr, nullptr);
  SizedJitterBuffer buffer("");
  buffer.push_packet(1);
  ASSERT_EQ(buffer.depth_ms(), kMadeWithMs);
  buffer.sizing().audio_stream(48000);
  buffer.push_packet(2);
  EXPECT_EQ(buffer.depth_ms(), 5u);
}

// A packet that changes the depth goes on while the pipeline is in a state change: stopping it holds the
// state lock while it waits for the streaming thread to let go of the pad, so a streaming thread that
// waited for that lock would never go on.
TEST(JitterBufferSizing, APacketThatChangesTheDepthDoesNotWaitForAStateChange) {
  gst_init(nullptr, nullptr);
  // Only a broken run waits it out.
  constexpr auto kStuck = 30s;
  SizedJitterBuffer buffer("application/x-rtp,media=audio,payload=111,clock-rate=48000,encoding-name=OPUS");
  GST_STATE_LOCK(buffer.pipeline());
  std::promise<void> pushed;
  std::thread streaming([&] {
    buffer.push_packet(1);
    pushed.set_value();
  });
  const bool went_on = pushed.get_future().wait_for(kStuck) == std::future_status::ready;
  GST_STATE_UNLOCK(buffer.pipeline());
  streaming.join();
  EXPECT_TRUE(went_on);
  EXPECT_EQ(buffer.depth_ms(), 5u);
}

}  // namespace
}  // namespace brelk::mediaroom
