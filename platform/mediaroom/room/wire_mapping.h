/*
 * Conversions between the wire messages and the room's types; each returns a plain value, with
 * fallbacks in place of errors for unrecognised enum values.
 */
#pragma once

#include "platform/mediaroom/media_room.h"
#include "platform/mediaroom/wire/signal.pb.h"

namespace brelk::mediaroom {

TrackPublication publication_from_wire(const wire::TrackInfo& info);
Participant participant_from_wire(const wire::ParticipantInfo& info);
DisconnectReason reason_from_wire(wire::DisconnectReason reason);
ConnectionQuality quality_from_wire(wire::ConnectionQuality quality);
wire::TrackSource source_to_wire(TrackSource source);

}  // namespace brelk::mediaroom
