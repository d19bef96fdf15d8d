#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/mediaroom/peer/adaptive_jitter_latency.h"

namespace brelk::mediaroom {

// Keeps one received stream's jitter buffer as deep as its packets' lateness needs, from its first packet
// when the session maps the packet's payload type to audio, or once the stream is known to be audio; any
// other stream keeps the depth it was made with. Packets are read on the buffer's
// streaming thread; must outlive the element's pads (the owner keeps it as long as its pipeline).
class JitterBufferSizing {
 public:
  JitterBufferSizing(GstElement* jitter_buffer, GstElement* pipeline, AdaptiveJitterLatency::Limits limits);

  // The stream turned out to be audio with RTP timestamps at this rate: sizing starts with its next packet.
  void audio_stream(std::uint32_t clock_rate);

 private:
  static GstPadProbeReturn on_packets(GstPad* pad, GstPadProbeInfo* info, gpointer user);
  std::uint32_t audio_clock_rate_of(GstBuffer* packet) const;
  void apply();

  GstElement* jitter_buffer_;  // both owned by the pipeline
  GstElement* pipeline_;
  AdaptiveJitterLatency::Limits limits_;
  // The stream's caps name its SSRC only; its codec comes from its payload type's caps or its decoding
  // chain.
  std::atomic<std::uint32_t> clock_rate_{0};
  std::optional<AdaptiveJitterLatency> latency_;
  bool first_packet_seen_ = false;  // on the streaming thread
};

}  // namespace brelk::mediaroom
