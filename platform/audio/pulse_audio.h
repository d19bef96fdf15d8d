#pragma once

#include <memory>
#include <string>

#include "platform/audio/audio.h"

namespace brelk::audio {

// Connects to the PulseAudio server of the session (PipeWire's Pulse server serves too).
Result<std::unique_ptr<AudioDevices>> connect_pulse_audio(const std::string& client_name = "Zorv Brelk");

}  // namespace brelk::audio
