#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/runtime/clock.h"
#include "base/runtime/executor.h"
#include "core/voice/call_audio.h"
#include "core/voice/diagnostics.h"
#include "platform/input/key_hook.h"

namespace brelk::voice {

// What the push-to-transmit key acts on: the call's microphone track, the user's own mute, the counters,
// and the engine's tones and release delay when the call uses the engine (its feedback).
struct PttTarget {
  std::function<void(bool muted)> mute_track;
  std::shared_ptr<std::atomic<bool>> user_muted;
  std::shared_ptr<CallCounters> counters;
  std::shared_ptr<CallAudio> feedback;  // none: no tones and no release delay
  rt::Executor executor;
  rt::Clock& clock;
};

// The key's handler: down opens the microphone (unless the user muted it) with tone 6; up closes it after
// the release delay (at most 2 s) with tone 7, unless the key went down again meanwhile.
input::KeyHandler ptt_handler(PttTarget target);

}  // namespace brelk::voice
