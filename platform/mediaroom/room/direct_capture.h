#pragma once

#include "base/error/error.h"
#include "platform/mediaroom/audio_frame.h"

namespace brelk::mediaroom {

// A frame handed straight to the engine, with no queue in between, must be exactly 10 ms of the track's
// own format: the engine frames the sound itself and would misplay anything else.
Result<void> check_direct_capture_frame(const AudioFrame& frame, int sample_rate, int channels);

}  // namespace brelk::mediaroom
