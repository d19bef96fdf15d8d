#include "platform/mediaroom/peer/jitter_buffer_sizing.h"

#include <gst/rtp/gstrtpbuffer.h>

#include <string_view>
#include <utility>

#include "platform/mediaroom/gst/gst_ptr.h"
#include "platform/mediaroom/gst/latency_update.h"

namespace brelk::mediaroom {

JitterBufferSizing::JitterBufferSizing(GstElement* jitter_buffer, AdaptiveJitterLatency::Limits limits)
    : jitter_buffer_(jitter_buffer), limits_(limits) {
  const GstObjectPtr<GstPad> sink(gst_element_get_static_pad(jitter_buffer, "sink"));
  if (sink)
    gst_pad_add_probe(
        sink.get(), static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        &JitterBufferSizing::on_packets, this, nullptr);
}

void JitterBufferSizing::audio_stream(std::uint32_t clock_rate) {
  clock_rate_.store(clock_rate);
}

// The pipeline's latency was settled with the old depth: a synchronised sink holds each frame for the
// depth in force. Settled again off this streaming thread, which must not wait for the pipeline.
void JitterBufferSizing::set_depth(AdaptiveJitterLatency::Millis depth) {
  g_object_set(jitter_buffer_, "latency", static_cast<guint>(depth.count()), nullptr);
  recalculate_latency_soon(jitter_buffer_);
}

// Whether the session maps the packet's payload type to audio; false while it knows no such type.
bool JitterBufferSizing::maps_to_audio(GstBuffer* packet) const {
  GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
  if (!gst_rtp_buffer_map(packet, GST_MAP_READ, &rtp))
    return false;
  const guint payload_type = gst_rtp_buffer_get_payload_type(&rtp);
  gst_rtp_buffer_unmap(&rtp);
  GstCaps* mapped = nullptr;
  g_signal_emit_by_name(jitter_buffer_, "request-pt-map", payload_type, &mapped);
  const GstCapsPtr caps(mapped);
  if (!caps || gst_caps_is_empty(caps.get()))
    return false;
  const gchar* media = gst_structure_get_string(gst_caps_get_structure(caps.get(), 0), "media");
  return media && std::string_view(media) == "audio";
}

GstPadProbeReturn JitterBufferSizing::on_packets(GstPad*, GstPadProbeInfo* info, gpointer user) {
  auto& self = *static_cast<JitterBufferSizing*>(user);
  if (!std::exchange(self.first_packet_seen_, true) && self.clock_rate_.load() == 0) {
    // An audio stream starts at the floor: held for the made-with depth, its first packet would let the
    // ones behind it out together, and the player would keep that backlog for the whole call. The depth
    // follows the packets only once the decoding chain is there: the packets of the connection's start
    // come bunched, and would keep it deep for the whole memory. Asked once: a stream that is not audio
    // would otherwise ask with every packet.
    GstBuffer* first = (info->type & GST_PAD_PROBE_TYPE_BUFFER) ? GST_PAD_PROBE_INFO_BUFFER(info) : nullptr;
    if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        !first && (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) && list && gst_buffer_list_length(list) > 0)
      first = gst_buffer_list_get(list, 0);
    if (first && self.maps_to_audio(first))
      self.set_depth(self.limits_.floor);
  }
  if (!self.latency_) {
    const std::uint32_t clock_rate = self.clock_rate_.load();
    if (clock_rate == 0)
      return GST_PAD_PROBE_OK;
    self.latency_.emplace(clock_rate, self.limits_);
    self.set_depth(self.latency_->latency());
  }
  const auto now = AdaptiveJitterLatency::TimePoint::clock::now();
  bool changed = false;
  auto take = [&](GstBuffer* buffer) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp))
      return;
    changed = self.latency_->arrived(gst_rtp_buffer_get_timestamp(&rtp), now).changed || changed;
    gst_rtp_buffer_unmap(&rtp);
  };
  if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
      (info->type & GST_PAD_PROBE_TYPE_BUFFER) && buffer) {
    take(buffer);
  } else if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
             (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) && list) {
    for (guint i = 0; i < gst_buffer_list_length(list); ++i)
      take(gst_buffer_list_get(list, i));
  }
  if (changed)
    self.set_depth(self.latency_->latency());
  return GST_PAD_PROBE_OK;
}

}  // namespace brelk::mediaroom
