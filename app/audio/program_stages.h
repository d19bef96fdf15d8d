#pragma once

#include <memory>

#include "core/audio/stages.h"

namespace brelk::app {

// The processing the program's capture chain and renderer run: the classic stages over the model back
// ends, with the environment's processing settings read at every microphone opening.
std::shared_ptr<audio_engine::ProcessingStages> program_processing_stages();

}  // namespace brelk::app
