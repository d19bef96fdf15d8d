#include "platform/mediaroom/peer/jitter_buffer_sizing.h"

#include <gst/rtp/gstrtpbuffer.h>

#include "platform/mediaroom/gst/gst_ptr.h"

namespace brelk::mediaroom {

JitterBufferSizing::JitterBufferSizing(GstElement* jitter_buffer, GstElement* pipeline,
                                       AdaptiveJitterLatency::Limits limits)
    : jitter_buffer_(jitter_buffer), pipeline_(pipeline), limits_(limits) {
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
// depth in force.
void JitterBufferSizing::apply() {
  g_object_set(jitter_buffer_, "latency", static_cast<guint>(latency_->latency().count()), nullptr);
  gst_bin_recalculate_latency(GST_BIN(pipeline_));
}

GstPadProbeReturn JitterBufferSizing::on_packets(GstPad*, GstPadProbeInfo* info, gpointer user) {
  auto& self = *static_cast<JitterBufferSizing*>(user);
  if (!self.latency_) {
    const std::uint32_t clock_rate = self.clock_rate_.load();
    if (clock_rate == 0)
      return GST_PAD_PROBE_OK;
    self.latency_.emplace(clock_rate, self.limits_);
    self.apply();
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
    self.apply();
  return GST_PAD_PROBE_OK;
}

}  // namespace brelk::mediaroom
