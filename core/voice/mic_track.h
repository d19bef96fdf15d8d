#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "base/runtime/notify.h"
#include "base/runtime/task.h"
#include "core/voice/call_audio.h"
#include "core/voice/diagnostics.h"
#include "core/voice/locked.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::voice {

using MicTrackSlot = SharedLocked<std::shared_ptr<mediaroom::LocalAudioTrack>>;
using MuteChangedAt = std::shared_ptr<std::atomic<std::uint64_t>>;

// Publishes the call's voice track ("voice", Opus at `bitrate` bit/s, no DTX); a muted one is muted at
// once, and the time of that change is kept in `mute_changed_at`.
rt::Task<Result<std::shared_ptr<mediaroom::LocalAudioTrack>>> publish_mic_track(
    std::shared_ptr<mediaroom::MediaRoom> room, int bitrate, bool muted, MuteChangedAt mute_changed_at,
    rt::Clock* clock);

struct MicBitrateWatch {
  std::shared_ptr<mediaroom::MediaRoom> room;
  MicTrackSlot mic_track;
  std::shared_ptr<CallAudio> audio;
  std::shared_ptr<CallCounters> counters;
  std::shared_ptr<rt::Notify> changed;
  int published_bitrate = 0;
  MuteChangedAt mute_changed_at;
  rt::Clock& clock;
};

// For the life of the call: each change of the chosen voice bitrate replaces the published voice track
// by one at the new bitrate with the same mute, and the engine's frames go into the new one.
rt::Task<void> run_mic_bitrate_watch(MicBitrateWatch watch);

}  // namespace brelk::voice
