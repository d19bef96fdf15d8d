/*
 * Opens PulseAudio capture and playback streams that stay silent until start(), or returns an
 * error saying which opening failed; the callbacks run on the stream's own thread.
 */
#pragma once

#include <memory>

#include "platform/audio/audio.h"

namespace brelk::audio::pulse {

Result<std::unique_ptr<CaptureStream>> open_capture(const std::string& client_name,
                                                    const StreamOptions& options, CaptureCallbacks callbacks);
Result<std::unique_ptr<PlaybackStream>> open_playback(const std::string& client_name,
                                                      const StreamOptions& options,
                                                      PlaybackCallbacks callbacks);

}  // namespace brelk::audio::pulse
