#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/mediaroom/peer/adaptive_jitter_latency.h"

namespace brelk::mediaroom {

// Keeps one received stream's jitter buffer as deep as its packets' lateness needs once the stream is
// known to be audio, at its floor from the first packet when the session maps that packet's payload type
// to audio; any other stream keeps the depth it was made with. Packets are read on the buffer's
// streaming thread; must outlive the element's pads (the owner keeps it as long as its pipeline).
class JitterBufferSizing {
 public:
  JitterBufferSizing(GstElement* jitter_buffer, AdaptiveJitterLatency::Limits limits);

  // The stream turned out to be audio with RTP timestamps at this rate: sizing starts with its next packet.
  void audio_stream(std::uint32_t clock_rate);

 private:
  static GstPadProbeReturn on_packets(GstPad* pad, GstPadProbeInfo* info, gpointer user);
  bool maps_to_audio(GstBuffer* packet) const;
  void set_depth(AdaptiveJitterLatency::Millis depth);

  GstElement* jitter_buffer_;  // owned by its pipeline
  AdaptiveJitterLatency::Limits limits_;
  // The stream's caps name its SSRC only; its codec is known when its decoding chain is made.
  std::atomic<std::uint32_t> clock_rate_{0};
  std::optional<AdaptiveJitterLatency> latency_;
  bool first_packet_seen_ = false;  // on the streaming thread
};

}  // namespace brelk::mediaroom
