/*
 * Attaches probes to the pads of a stream's jitter buffer and decoder, and turns what passes them
 * into calls on one shared tally. Arrivals and releases are matched there by RTP sequence number,
 * so both sides read the number the same way and take the time from the same steady clock. The
 * callbacks reach the tally through a plain pointer, and each returns GST_PAD_PROBE_OK, so the
 * data flows on unchanged.
 */
#include "platform/mediaroom/peer/received_audio_probes.h"

#include <gst/rtp/gstrtpbuffer.h>

#include <optional>

#include "platform/mediaroom/audio_frame.h"
#include "platform/mediaroom/gst/gst_ptr.h"

namespace brelk::mediaroom {
namespace {

// Gives nothing when the buffer cannot be mapped as RTP; both callers then leave it uncounted.
std::optional<std::uint16_t> sequence_of(GstBuffer* buffer) {
  GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
  if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp))
    return std::nullopt;
  // The number is copied out while the mapping still holds, as the accessor reads through it.
  const std::uint16_t sequence = gst_rtp_buffer_get_seq(&rtp);
  gst_rtp_buffer_unmap(&rtp);
  return sequence;
}

// Calls `each` for every buffer of a buffer or buffer-list probe.
template <class Each>
void for_each_buffer(GstPadProbeInfo* info, Each each) {
  if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info))
      each(buffer);
  } else if ((info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) != 0) {
    if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info)) {
      for (guint i = 0; i < gst_buffer_list_length(list); ++i)
        each(gst_buffer_list_get(list, i));
    }
  }
}

GstPadProbeReturn on_arrival(GstPad*, GstPadProbeInfo* info, gpointer user) {
  auto& tally = *static_cast<ReceivedAudioTally*>(user);
  // Taken once, so all packets of a buffer list share one arrival time.
  const auto now = ReceivedAudioTally::Clock::now();
  for_each_buffer(info, [&](GstBuffer* buffer) {
    if (const auto sequence = sequence_of(buffer))
      tally.packet_arrived(*sequence, now);
  });
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn on_release(GstPad*, GstPadProbeInfo* info, gpointer user) {
  auto& tally = *static_cast<ReceivedAudioTally*>(user);
  const auto now = ReceivedAudioTally::Clock::now();
  for_each_buffer(info, [&](GstBuffer* buffer) {
    if (const auto sequence = sequence_of(buffer))
      tally.packet_released(*sequence, now);
  });
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn on_decoder_event(GstPad*, GstPadProbeInfo* info, gpointer user) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_GAP)
    return GST_PAD_PROBE_OK;
  // A gap event may carry no duration. The check below keeps GST_CLOCK_TIME_NONE, the largest
  // 64-bit value, from being scaled into an enormous sample count. Were kSampleRate 48000, a gap
  // of 20 ms would count as 960 samples.
  GstClockTime start = GST_CLOCK_TIME_NONE;
  GstClockTime duration = GST_CLOCK_TIME_NONE;
  gst_event_parse_gap(event, &start, &duration);
  if (GST_CLOCK_TIME_IS_VALID(duration))
    static_cast<ReceivedAudioTally*>(user)->loss_covered(
        gst_util_uint64_scale_round(duration, static_cast<guint64>(kSampleRate), GST_SECOND));
  return GST_PAD_PROBE_OK;
}

void add_probe(GstElement* element, const char* pad_name, GstPadProbeType type, GstPadProbeCallback callback,
               ReceivedAudioTally& tally) {
  // Null when the element has no pad of that name; no probe is then added and that point reports
  // nothing.
  const GstObjectPtr<GstPad> pad(gst_element_get_static_pad(element, pad_name));
  if (pad)
    gst_pad_add_probe(pad.get(), type, callback, &tally, nullptr);
}

}  // namespace

void count_jitter_buffer(GstElement* jitter_buffer, ReceivedAudioTally& tally) {
  // Packets may pass a pad singly or in lists, and a probe sees only the kinds its mask names.
  constexpr auto kBuffers =
      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
  add_probe(jitter_buffer, "sink", kBuffers, &on_arrival, tally);
  add_probe(jitter_buffer, "src", kBuffers, &on_release, tally);
}

void count_decoder_gaps(GstElement* decoder, ReceivedAudioTally& tally) {
  add_probe(decoder, "sink", GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &on_decoder_event, tally);
}

}  // namespace brelk::mediaroom
