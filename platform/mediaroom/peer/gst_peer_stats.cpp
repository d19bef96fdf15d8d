#include "platform/mediaroom/peer/gst_peer.h"
#include "platform/mediaroom/peer/gst_promise.h"

namespace brelk::mediaroom {

Result<std::vector<RtpStreamStats>> GstPeerConnection::stats() {
  PromiseReply holder;
  g_signal_emit_by_name(webrtc_, "get-stats", nullptr, holder.promise());
  auto reply = holder.wait("statistics");
  if (!reply) {
    return std::unexpected(reply.error());
  }
  std::vector<RtpStreamStats> out;
  gst_structure_foreach(
      *reply,
      [](GQuark, const GValue* value, gpointer user) -> gboolean {
        if (!GST_VALUE_HOLDS_STRUCTURE(value)) {
          return TRUE;
        }
        const GstStructure* s = gst_value_get_structure(value);
        GstWebRTCStatsType type;
        if (!gst_structure_get(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr)) {
          return TRUE;
        }
        RtpStreamStats entry;
        switch (type) {
          case GST_WEBRTC_STATS_OUTBOUND_RTP:
            entry.kind = RtpStreamStats::Kind::outbound;
            break;
          case GST_WEBRTC_STATS_INBOUND_RTP:
            entry.kind = RtpStreamStats::Kind::inbound;
            break;
          case GST_WEBRTC_STATS_REMOTE_INBOUND_RTP:
            entry.kind = RtpStreamStats::Kind::remote_inbound;
            break;
          default:
            return TRUE;
        }
        guint ssrc = 0;
        gst_structure_get_uint(s, "ssrc", &ssrc);
        entry.ssrc = ssrc;
        guint64 u = 0;
        if (gst_structure_get_uint64(s, "packets-sent", &u) ||
            gst_structure_get_uint64(s, "packets-received", &u)) {
          entry.packets = u;
        }
        if (gst_structure_get_uint64(s, "bytes-sent", &u) ||
            gst_structure_get_uint64(s, "bytes-received", &u)) {
          entry.bytes = u;
        }
        gint64 lost = 0;
        if (gst_structure_get_int64(s, "packets-lost", &lost)) {
          entry.packets_lost = lost;
        }
        gst_structure_get_double(s, "jitter", &entry.jitter_seconds);
        gst_structure_get_double(s, "round-trip-time", &entry.round_trip_seconds);
        static_cast<std::vector<RtpStreamStats>*>(user)->push_back(entry);
        return TRUE;
      },
      &out);
  std::lock_guard lock(mutex_);
  for (auto& entry : out) {
    auto meter = meters_.find(entry.ssrc);
    if (meter != meters_.end() && entry.kind != RtpStreamStats::Kind::remote_inbound)
      entry.video = meter->second->figures();
    auto audio = received_audio_.find(entry.ssrc);
    if (audio != received_audio_.end() && audio->second->decoded &&
        entry.kind == RtpStreamStats::Kind::inbound)
      entry.audio = audio->second->tally.figures();
  }
  return out;
}

}  // namespace brelk::mediaroom
