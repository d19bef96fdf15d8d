/*
 * Hands back the track's own result unchanged, so a caller sees why a frame was refused, and
 * counts after the push has succeeded.
 */
#include "core/voice/sent_frames.h"

namespace brelk::voice {

Result<void> send_counted(mediaroom::LocalAudioTrack& track, const mediaroom::AudioFrame& frame,
                          CallCounters& counters) {
  auto sent = track.push(frame);
  if (sent) {
    counters.frames_tx.fetch_add(1);
  }
  return sent;
}

}  // namespace brelk::voice
