#pragma once

#include "core/voice/diagnostics.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::voice {

// Hands one 10 ms frame to the call's voice track and counts it in `frames_tx` only when the track took
// it: a refused frame (muted, not accepted yet, of a wrong length) never reached the call.
Result<void> send_counted(mediaroom::LocalAudioTrack& track, const mediaroom::AudioFrame& frame,
                          CallCounters& counters);

}  // namespace brelk::voice
