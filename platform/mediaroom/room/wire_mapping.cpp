/*
 * Translates between the signalling protobuf types and the room's own types. A participant is
 * converted together with its tracks, each one passing through the track conversion, so both give
 * the same result for the same track. The functions keep no state and report no errors: a wire
 * value without a counterpart falls to a fixed fallback instead.
 */
#include "platform/mediaroom/room/wire_mapping.h"

namespace brelk::mediaroom {

TrackPublication publication_from_wire(const wire::TrackInfo& info) {
  TrackPublication out;
  out.sid = info.sid();
  out.name = info.name();
  // Everything that is not VIDEO counts as audio, whatever other types the wire enum has.
  out.kind = info.type() == wire::VIDEO ? TrackKind::video : TrackKind::audio;
  switch (info.source()) {
    case wire::CAMERA:
      out.source = TrackSource::camera;
      break;
    case wire::MICROPHONE:
      out.source = TrackSource::microphone;
      break;
    case wire::SCREEN_SHARE:
      out.source = TrackSource::screen_share;
      break;
    case wire::SCREEN_SHARE_AUDIO:
      out.source = TrackSource::screen_share_audio;
      break;
    // Only the four sources above are recognised; any other value, wire::UNKNOWN included, ends
    // here.
    default:
      out.source = TrackSource::unknown;
  }
  out.muted = info.muted();
  out.mime_type = info.mime_type();
  out.simulcast = info.simulcast();
  out.width = static_cast<int>(info.width());
  out.height = static_cast<int>(info.height());
  return out;
}

Participant participant_from_wire(const wire::ParticipantInfo& info) {
  Participant out;
  out.sid = info.sid();
  out.identity = info.identity();
  out.name = info.name();
  out.metadata = info.metadata();
  out.attributes = {info.attributes().begin(), info.attributes().end()};
  for (const auto& t : info.tracks())
    out.tracks.push_back(publication_from_wire(t));
  return out;
}

// Converts by number, not by name, so both enums must give a reason the same value, and
// media_failure must stay the highest one here. A value of -1, or one past media_failure, becomes
// unknown before the cast.
DisconnectReason reason_from_wire(wire::DisconnectReason reason) {
  const int value = static_cast<int>(reason);
  if (value < 0 || value > static_cast<int>(DisconnectReason::media_failure))
    return DisconnectReason::unknown;
  return static_cast<DisconnectReason>(value);
}

ConnectionQuality quality_from_wire(wire::ConnectionQuality quality) {
  switch (quality) {
    case wire::POOR:
      return ConnectionQuality::poor;
    case wire::EXCELLENT:
      return ConnectionQuality::excellent;
    case wire::LOST:
      return ConnectionQuality::lost;
    // Whatever is not poor, excellent or lost is reported as good.
    default:
      return ConnectionQuality::good;
  }
}

// Reverses the source switch in publication_from_wire. A new source needs a case in both, or it
// turns into unknown on the way.
wire::TrackSource source_to_wire(TrackSource source) {
  switch (source) {
    case TrackSource::camera:
      return wire::CAMERA;
    case TrackSource::microphone:
      return wire::MICROPHONE;
    case TrackSource::screen_share:
      return wire::SCREEN_SHARE;
    case TrackSource::screen_share_audio:
      return wire::SCREEN_SHARE_AUDIO;
    default:
      return wire::UNKNOWN;
  }
}

}  // namespace brelk::mediaroom
