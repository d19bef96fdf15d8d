#pragma once

#include <functional>
#include <memory>

#include "core/audio/stages.h"
#include "core/voice_models/voice_models.h"

namespace brelk::voice_models {

// The model-based stages as the back ends the voice processing runs after its classic stages: each
// microphone opening gets a speech detector and a noise stage built with the settings read at that
// moment. The classic processing owns the other stages; these answer them as pass-through.
std::shared_ptr<audio_engine::ProcessingStages> model_back_ends(std::shared_ptr<VoiceModels> models,
                                                                std::function<StageSettings()> settings);

}  // namespace brelk::voice_models
