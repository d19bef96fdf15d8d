/*
 * Gathers the room's statistics from its two peer connections, one for publishing and one for
 * receiving. stats() first copies the facts about local tracks under state_mutex_, keyed by SSRC,
 * then reads each peer's RTP entries and joins the two. Received streams get their names through
 * the SSRC-to-mid and mid-to-track maps, under media_mutex_. Both queries fail as a whole when
 * either connection is absent or cannot report, so a caller gets figures of both directions or an
 * error.
 */
#include <map>

#include "platform/mediaroom/room/room_state.h"

namespace brelk::mediaroom {

Result<std::vector<TrackStats>> Room::stats() {
  std::vector<TrackStats> out;
  struct Local {
    std::string sid;
    std::string rid;
    TrackKind kind;
    std::string mime_type;
    std::uint64_t audio_bitrate;
  };
  // Filled under the lock and read after it, so state_mutex_ is not held while the peers are
  // queried. A video sent in three layers has three entries here with the same sid and the rids q,
  // h and f.
  std::map<std::uint32_t, Local> local_by_ssrc;
  {
    std::lock_guard lock(state_mutex_);
    for (const auto& [sid, t] : local_tracks_) {
      const auto publication = std::find_if(local_.tracks.begin(), local_.tracks.end(),
                                            [&](const auto& p) { return p.sid == sid; });
      // A local track with no publication listed is still reported, with an empty MIME type.
      const std::string mime = publication == local_.tracks.end() ? "" : publication->mime_type;
      // Stays 0 for video, whose target comes later from the encoder's figures in
      // add_video_figures().
      const auto audio_bitrate = t.audio ? static_cast<std::uint64_t>(t.audio->options().bitrate) : 0;
      for (const auto& [ssrc, rid] : t.ssrcs())
        local_by_ssrc[ssrc] = {sid, rid, t.video ? TrackKind::video : TrackKind::audio, mime, audio_bitrate};
    }
  }
  const auto publishing = publisher();
  const auto receiving = subscriber();
  if (!publishing || !receiving)
    return fail("mediaroom: not connected");
  // The pointer also tells the direction below: outbound entries count only from the publishing
  // peer, inbound ones only from the receiving peer.
  for (auto* peer : {publishing.get(), receiving.get()}) {
    auto entries = peer->stats();
    if (!entries)
      return std::unexpected(entries.error());
    // What the other end reports of our streams, by SSRC.
    std::map<std::uint32_t, double> round_trips;
    // A pass of its own, because an outbound entry may stand before the remote report with its
    // SSRC.
    for (const auto& e : *entries) {
      if (e.kind == RtpStreamStats::Kind::remote_inbound)
        round_trips[e.ssrc] = e.round_trip_seconds;
    }
    for (const auto& e : *entries) {
      TrackStats s;
      s.ssrc = e.ssrc;
      s.packets = e.packets;
      s.bytes = e.bytes;
      s.packets_lost = e.packets_lost;
      s.packets_discarded = e.packets_discarded;
      s.jitter_seconds = e.jitter_seconds;
      s.clock_rate = e.codec.clock_rate;
      s.channels = e.codec.channels;
      s.fmtp = e.codec.fmtp;
      if (e.kind == RtpStreamStats::Kind::outbound && peer == publishing.get()) {
        // An SSRC outside the copied map is left out, such as that of a track published after the
        // copy was made.
        auto it = local_by_ssrc.find(e.ssrc);
        if (it == local_by_ssrc.end())
          continue;
        s.track_sid = it->second.sid;
        s.rid = it->second.rid;
        s.kind = it->second.kind;
        s.mime_type = it->second.mime_type;
        s.target_bitrate = it->second.audio_bitrate;
        s.outbound = true;
        if (auto rtt = round_trips.find(e.ssrc); rtt != round_trips.end())
          s.round_trip_seconds = rtt->second;
        if (s.kind == TrackKind::video)
          s.quality_limitation = QualityLimitation::none;
      } else if (e.kind == RtpStreamStats::Kind::inbound && peer == receiving.get()) {
        {
          // Held for this block only, so it is released before remote_mime_type() takes
          // state_mutex_: the two locks are not nested here.
          std::lock_guard lock(media_mutex_);
          auto mid = ssrc_to_mid_.find(e.ssrc);
          if (mid == ssrc_to_mid_.end())
            continue;
          auto sid = mid_to_track_.find(mid->second);
          // A known SSRC whose mid has no track yet is still reported, with an empty sid.
          s.track_sid = sid == mid_to_track_.end() ? "" : sid->second;
          // A mid without an entry in video_streams_ counts as audio.
          s.kind = video_streams_.contains(mid->second) ? TrackKind::video : TrackKind::audio;
          if (auto stream = streams_.find(mid->second); stream != streams_.end())
            s.removed_samples = stream->second->dropped_samples();
        }
        s.mime_type = remote_mime_type(s.track_sid);
        s.outbound = false;
      } else {
        continue;
      }
      if (e.video && s.kind == TrackKind::video)
        add_video_figures(s, *e.video);
      // Concealment and jitter buffer figures describe playing out received sound, so outbound
      // audio goes without them.
      if (e.audio && s.kind == TrackKind::audio && !s.outbound)
        add_audio_figures(s, *e.audio);
      out.push_back(s);
    }
  }
  return out;
}

// The publishing peer's report comes first and the receiving peer's second. If the second fails,
// the first is dropped with it.
Result<std::vector<TransportReport>> Room::transport_stats() {
  const auto publishing = publisher();
  const auto receiving = subscriber();
  if (!publishing || !receiving)
    return fail("mediaroom: not connected");
  std::vector<TransportReport> out;
  for (auto* peer : {publishing.get(), receiving.get()}) {
    auto report = peer->transport_stats();
    if (!report)
      return std::unexpected(report.error());
    out.push_back(std::move(*report));
  }
  return out;
}

void Room::add_video_figures(TrackStats& s, const VideoFigures& v) {
  s.frame_width = v.width;
  s.frame_height = v.height;
  s.frames_per_second = v.frames_per_second;
  s.frames = v.frames;
  s.implementation = v.implementation;
  s.power_efficient = v.power_efficient;
  // Received video has no encoder here, so its encode time and target bitrate keep their defaults.
  if (s.outbound) {
    s.total_encode_seconds = v.total_encode_seconds;
    s.target_bitrate = v.target_bitrate;
  }
}

void Room::add_audio_figures(TrackStats& s, const AudioFigures& a) {
  s.samples_received = a.samples_received;
  s.concealed_samples = a.concealed_samples;
  s.silent_concealed_samples = a.silent_concealed_samples;
  s.jitter_buffer_emitted = a.jitter_buffer_emitted;
  s.jitter_buffer_delay_seconds = a.jitter_buffer_delay_seconds;
}

// Searches the tracks of every participant and takes the first with this sid. No match gives an
// empty string, which stats() passes on as the MIME type.
std::string Room::remote_mime_type(const std::string& track_sid) const {
  std::lock_guard lock(state_mutex_);
  for (const auto& [psid, p] : remotes_) {
    for (const auto& t : p.tracks) {
      if (t.sid == track_sid)
        return t.mime_type;
    }
  }
  return {};
}

}  // namespace brelk::mediaroom
