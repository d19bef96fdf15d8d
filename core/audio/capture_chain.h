#pragma once

#include "core/audio/engine_shared.h"
#include "core/audio/frame.h"

namespace brelk::audio_engine {

// Turns one 10 ms microphone frame into the frame the call sends, in place: input volume, speech
// decision, echo canceller, look-ahead, noise suppression, automatic gain, voice gate; then the meter,
// the test taps and the push into the call. Runs on the thread that delivers the microphone's sound.
void process_capture_frame(EngineShared& shared, Frame& frame);

// The monitor queue never holds more than 200 ms; past that only the newest 100 ms stay.
inline constexpr std::size_t kMonitorMax = 9600;
inline constexpr std::size_t kMonitorKeep = 4800;

}  // namespace brelk::audio_engine
