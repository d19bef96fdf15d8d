#pragma once

#include <memory>
#include <string>

#include "platform/audio/audio.h"

namespace brelk::audio::pulse {

// Captures the playback streams (sink inputs) of the target one by one through monitor streams bound to
// each of them, and mixes them. The target's routing is left as it is: nothing is moved or loaded.
Result<std::unique_ptr<AppAudioCapture>> start_app_capture(const std::string& client_name,
                                                           const AppAudioTarget& target,
                                                           AppAudioCallbacks callbacks);

}  // namespace brelk::audio::pulse
