#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "core/screen/app_audio_target.h"
#include "core/screen/share_audio_sink.h"
#include "platform/audio/audio.h"

namespace brelk::screen {

// The running capture of a share's sound; dropping it stops the capture and waits for its thread.
struct ShareAudioCapture {
  std::unique_ptr<audio::AppAudioCapture> capture;
  std::string scope;  // "app": one application's tree; "all": everything but the program
};

// Starts capturing the sound a share carries and hands it, as 10 ms mono blocks, to `send`. Nothing goes
// out before the capture has started and its target has been checked again. `on_end` hears why a
// capture that was running ended by itself, so that its owner shows the sound as off.
// Waits for the sound server: run it on the blocking pool, never on the runtime's workers.
Result<ShareAudioCapture> start_share_audio_capture(audio::AudioDevices& devices,
                                                    const AppAudioRequest& request, const ProcessFacts& facts,
                                                    const ShareAudioSwitches& switches,
                                                    ShareAudioSink::Send send,
                                                    std::function<void(const std::string&)> on_end);

}  // namespace brelk::screen
