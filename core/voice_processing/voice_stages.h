#pragma once

#include <memory>

#include "core/audio/stages.h"

namespace brelk::voice_processing {

// The processing stages of the voice path: the classic module as echo canceller, the echo bypass, the
// band meter, the classic noise stages, the automatic gain and the playback limiter. The speech detector
// and the noise back ends that run after the classic noise stages (voice worker, denoisers) come from
// `back_ends`, which owns them.
std::shared_ptr<audio_engine::ProcessingStages> voice_processing_stages(
    std::shared_ptr<audio_engine::ProcessingStages> back_ends);

}  // namespace brelk::voice_processing
