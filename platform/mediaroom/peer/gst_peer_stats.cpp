/*
 * Asks webrtcbin for its statistics and turns the reply into plain report types. Both public
 * methods go through each_stats_entry, which waits for the reply and runs a reader over its
 * entries; the reader only collects. Entries refer to each other by id and may come in any order,
 * so they are joined after the whole reply is read: streams with codecs, candidate pairs with
 * candidates. stats() then adds, under mutex_, what the connection has recorded itself for each
 * SSRC.
 */
#include <algorithm>
#include <map>
#include <set>

#include "platform/mediaroom/peer/gst_elements.h"
#include "platform/mediaroom/peer/gst_peer.h"
#include "platform/mediaroom/peer/gst_promise.h"
#include "platform/mediaroom/peer/network_type.h"

namespace brelk::mediaroom {

namespace {

// A counter as the engine writes it: its versions differ in the type of some fields (packets-lost is
// signed in one and unsigned 64-bit in another), so every integer type is read. Absent: nullopt.
std::optional<std::int64_t> integer_field(const GstStructure* s, const char* name) {
  const GValue* value = gst_structure_get_value(s, name);
  if (value == nullptr) {
    return std::nullopt;
  }
  if (G_VALUE_HOLDS_INT(value))
    return g_value_get_int(value);
  if (G_VALUE_HOLDS_UINT(value))
    return g_value_get_uint(value);
  if (G_VALUE_HOLDS_INT64(value))
    return g_value_get_int64(value);
  // A value above the signed 64-bit range turns negative here; callers that need an unsigned count
  // clamp it at 0.
  if (G_VALUE_HOLDS_UINT64(value))
    return static_cast<std::int64_t>(g_value_get_uint64(value));
  return std::nullopt;
}

std::optional<std::string> optional_text_field(const GstStructure* s, const char* name) {
  const gchar* text = gst_structure_get_string(s, name);
  return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

std::string text_field(const GstStructure* s, const char* name) {
  return optional_text_field(s, name).value_or("");
}

double double_field(const GstStructure* s, const char* name) {
  double value = 0;
  // An absent field, or one that is not a double, leaves the 0 in place.
  gst_structure_get_double(s, name, &value);
  return value;
}

// Asks webrtcbin for its statistics and hands each entry to `read`.
Result<void> each_stats_entry(GstElement* webrtc, GstStructureForeachFunc read, gpointer into) {
  // The reply belongs to the promise, which ends with this function, so a reader must copy
  // whatever it keeps.
  PromiseReply holder;
  g_signal_emit_by_name(webrtc, "get-stats", nullptr, holder.promise());
  auto reply = holder.wait("statistics");
  if (!reply) {
    return std::unexpected(reply.error());
  }
  // The walk stops at the first FALSE, which is why the readers return TRUE even for entries they
  // skip.
  gst_structure_foreach(*reply, read, into);
  return {};
}

// Gives nullopt for a value that is not a structure or has no statistics type. The entry pointer
// is borrowed from the reply.
std::optional<GstWebRTCStatsType> entry_type(const GValue* value, const GstStructure** entry) {
  if (!GST_VALUE_HOLDS_STRUCTURE(value)) {
    return std::nullopt;
  }
  *entry = gst_value_get_structure(value);
  GstWebRTCStatsType type;
  if (!gst_structure_get(*entry, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr)) {
    return std::nullopt;
  }
  return type;
}

// Missing fields become empty text or 0. stats() later takes a clock rate of 0 to mean that the
// engine named no codec.
CodecStats codec_of(const GstStructure* s) {
  CodecStats codec;
  codec.mime_type = text_field(s, "mime-type");
  codec.clock_rate = static_cast<std::uint32_t>(integer_field(s, "clock-rate").value_or(0));
  codec.channels = static_cast<std::uint32_t>(integer_field(s, "channels").value_or(0));
  codec.fmtp = fmtp_parameters(text_field(s, "sdp-fmtp-line"));
  return codec;
}

// A stream may be read before its codec, so only the codec's id is kept beside it until all
// entries are in.
struct Report {
  std::vector<std::pair<RtpStreamStats, std::string>> streams;  // with each its codec's id
  std::map<std::string, CodecStats> codecs;
};

gboolean read_entry(GQuark, const GValue* value, gpointer user) {
  auto& report = *static_cast<Report*>(user);
  const GstStructure* s = nullptr;
  const auto type = entry_type(value, &s);
  if (!type) {
    return TRUE;
  }
  RtpStreamStats entry;
  switch (*type) {
    case GST_WEBRTC_STATS_CODEC:
      // Codec entries go into the map and end here; the code below the switch handles RTP streams
      // alone.
      report.codecs[text_field(s, "id")] = codec_of(s);
      return TRUE;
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
  // An entry counts what was sent or what was received; the first field present wins, and with
  // neither the count keeps its default.
  if (gst_structure_get_uint64(s, "packets-sent", &u) ||
      gst_structure_get_uint64(s, "packets-received", &u)) {
    entry.packets = u;
  }
  if (gst_structure_get_uint64(s, "bytes-sent", &u) || gst_structure_get_uint64(s, "bytes-received", &u)) {
    entry.bytes = u;
  }
  // Loss stays signed, since RTP's count goes below zero when duplicates arrive. Discards are
  // unsigned in the result, so a -1 is raised to 0 rather than wrapping to a huge number.
  entry.packets_lost = integer_field(s, "packets-lost").value_or(0);
  entry.packets_discarded = static_cast<std::uint64_t>(
      std::max<std::int64_t>(integer_field(s, "packets-discarded").value_or(0), 0));
  gst_structure_get_double(s, "jitter", &entry.jitter_seconds);
  gst_structure_get_double(s, "round-trip-time", &entry.round_trip_seconds);
  report.streams.emplace_back(entry, text_field(s, "codec-id"));
  return TRUE;
}

// The address is kept beside the entry because it serves only to look up the network type and is
// not reported.
struct Candidate {
  LocalCandidateEntry entry;
  std::string address;
};

struct Transports {
  TransportReport report;
  std::vector<Candidate> candidates;  // of both ends, in report order
};

// Files transports, candidate pairs and candidates; other entries are passed over.
gboolean read_transport_entry(GQuark, const GValue* value, gpointer user) {
  auto& into = *static_cast<Transports*>(user);
  const GstStructure* s = nullptr;
  const auto type = entry_type(value, &s);
  if (!type) {
    return TRUE;
  }
  switch (*type) {
    case GST_WEBRTC_STATS_TRANSPORT:
      into.report.transports.push_back(
          {.selected_candidate_pair_id = text_field(s, "selected-candidate-pair-id")});
      break;
    case GST_WEBRTC_STATS_CANDIDATE_PAIR: {
      gboolean nominated = FALSE;
      gst_structure_get_boolean(s, "nominated", &nominated);
      into.report.candidate_pairs.push_back(
          {.id = text_field(s, "id"),
           .local_candidate_id = text_field(s, "local-candidate-id"),
           .current_round_trip_seconds = double_field(s, "current-round-trip-time"),
           .total_round_trip_seconds = double_field(s, "total-round-trip-time"),
           .responses_received = static_cast<std::uint64_t>(
               std::max<std::int64_t>(integer_field(s, "responses-received").value_or(0), 0)),
           .nominated = nominated != FALSE});
      break;
    }
    // Both types go into one list, as the type does not settle whose candidate it is;
    // transport_stats() sorts that out through the pairs.
    case GST_WEBRTC_STATS_LOCAL_CANDIDATE:
    case GST_WEBRTC_STATS_REMOTE_CANDIDATE:
      into.candidates.push_back({.entry = {.id = text_field(s, "id"),
                                           .network_type = optional_text_field(s, "network-type"),
                                           .candidate_type = text_field(s, "candidate-type"),
                                           .relay_protocol = optional_text_field(s, "relay-protocol"),
                                           .protocol = text_field(s, "protocol"),
                                           .url = text_field(s, "url")},
                                 .address = text_field(s, "address")});
      break;
    default:
      break;
  }
  return TRUE;
}

}  // namespace

// Reports transports, pairs and local candidates. A candidate that no pair names as local is left
// out, so without pairs the list is empty.
Result<TransportReport> GstPeerConnection::transport_stats() {
  Transports read;
  if (auto asked = each_stats_entry(webrtc_, &read_transport_entry, &read); !asked) {
    return std::unexpected(asked.error());
  }
  // webrtcbin 1.22 gives each end of a pair the other end's entry type, so the candidates that count as
  // ours are those a pair names as its local one.
  std::set<std::string> local_ids;
  // A set, so a candidate shared by several pairs is still reported once: pairs naming A, A and B
  // give A and B.
  for (const auto& pair : read.report.candidate_pairs) {
    local_ids.insert(pair.local_candidate_id);
  }
  for (auto& candidate : read.candidates) {
    if (!local_ids.contains(candidate.entry.id)) {
      continue;
    }
    // The engine does not say what kind of network a candidate is on; the interface holding its
    // address does.
    if (!candidate.entry.network_type) {
      candidate.entry.network_type = network_type_of_address(candidate.address);
    }
    read.report.local_candidates.push_back(std::move(candidate.entry));
  }
  return std::move(read.report);
}

Result<std::vector<RtpStreamStats>> GstPeerConnection::stats() {
  Report report;
  if (auto asked = each_stats_entry(webrtc_, &read_entry, &report); !asked) {
    return std::unexpected(asked.error());
  }
  std::vector<RtpStreamStats> out;
  out.reserve(report.streams.size());
  for (auto& [entry, codec_id] : report.streams) {
    // A stream whose codec id matches no entry keeps a default codec.
    if (auto codec = report.codecs.find(codec_id); codec != report.codecs.end()) {
      entry.codec = codec->second;
    }
    out.push_back(std::move(entry));
  }
  // Locked only now: the wait for the engine above can last up to ten seconds, and mutex_ must not
  // be held that long.
  std::lock_guard lock(mutex_);
  for (auto& entry : out) {
    auto meter = meters_.find(entry.ssrc);
    // A remote-inbound entry has the SSRC of the stream we send, but describes the far end's
    // reception, so our own figures do not belong on it.
    if (meter != meters_.end() && entry.kind != RtpStreamStats::Kind::remote_inbound)
      entry.video = meter->second->figures();
    // The codec noted on reception is a fallback, used only for inbound streams where the engine
    // gave no clock rate.
    if (auto codec = received_codecs_.find(entry.ssrc); codec != received_codecs_.end() &&
                                                        entry.kind == RtpStreamStats::Kind::inbound &&
                                                        entry.codec.clock_rate == 0)
      entry.codec = codec->second;
    auto audio = received_audio_.find(entry.ssrc);
    // Audio figures are added only once the stream is marked as decoded.
    if (audio != received_audio_.end() && audio->second->decoded &&
        entry.kind == RtpStreamStats::Kind::inbound)
      entry.audio = audio->second->tally.figures();
  }
  return out;
}

}  // namespace brelk::mediaroom
