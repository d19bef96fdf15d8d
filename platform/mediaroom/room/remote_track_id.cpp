/*
 * Splits a stream id into participant and track, picks the track id to use and checks both
 * prefixes before returning them. Any malformed part drops the track with a log line.
 */
#include "platform/mediaroom/room/remote_track_id.h"

#include "base/log/log.h"

namespace brelk::mediaroom {

namespace {

constexpr std::string_view kLogTarget = "brelk_mediaroom::room";

}  // namespace

std::optional<RemoteTrackId> resolve_remote_track(std::string_view stream_id, std::string own_track_id) {
  const auto bar = stream_id.find('|');
  // Exactly one bar is accepted: "PA_1" and "PA_1|TR_2|x" are both dropped.
  if (bar == std::string_view::npos || stream_id.find('|', bar + 1) != std::string_view::npos) {
    LOG_DEBUG("received track with an invalid track_id: \"{}\"", stream_id);
    return std::nullopt;
  }
  const std::string_view participant = stream_id.substr(0, bar);
  const std::string_view stream_track = stream_id.substr(bar + 1);
  std::string track_id = std::move(own_track_id);
  // The stream's id wins as soon as it starts with "TR", even over a well-formed own id:
  // "PA_1|TRx" with own id "TR_9" resolves to "TRx" and is dropped below.
  if (stream_track.starts_with("TR")) {
    track_id = std::string(stream_track);
  }
  if (!track_id.starts_with("TR"))
    LOG_WARN("track_id does not start with TR after resolution: track_id={}, stream_id={}", track_id,
             stream_track);
  if (!track_id.starts_with("TR_")) {
    LOG_ERROR("dropping remote track due to invalid TrackSid: track_id={}, stream_id={}, err=\"{}\"",
              track_id, stream_track, track_id);
    return std::nullopt;
  }
  if (!participant.starts_with("PA_")) {
    LOG_WARN("dropping remote track of an invalid participant id: \"{}\"", participant);
    return std::nullopt;
  }
  return RemoteTrackId{.participant_sid = std::string(participant), .track_sid = std::move(track_id)};
}

}  // namespace brelk::mediaroom
