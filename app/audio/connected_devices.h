#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/audio/audio.h"

namespace brelk::app {

// The sound server, connected at the first use of sound and again after a failed attempt, so a program
// started before the sound server still finds it later.
class ConnectedDevices final : public audio::AudioDevices {
 public:
  using Connect = std::function<Result<std::unique_ptr<audio::AudioDevices>>()>;
  explicit ConnectedDevices(Connect connect) : connect_(std::move(connect)) {}

  Result<audio::DeviceSnapshot> snapshot() override;
  audio::Subscription subscribe(std::function<void(const audio::DeviceEvent&)> on_event) override;
  Result<std::unique_ptr<audio::CaptureStream>> open_capture(const audio::StreamOptions& options,
                                                             audio::CaptureCallbacks callbacks) override;
  Result<std::unique_ptr<audio::PlaybackStream>> open_playback(const audio::StreamOptions& options,
                                                               audio::PlaybackCallbacks callbacks) override;
  Result<std::unique_ptr<audio::AppAudioCapture>> start_app_capture(
      const audio::AppAudioTarget& target, audio::AppAudioCallbacks callbacks) override;

 private:
  Result<audio::AudioDevices*> devices();

  Connect connect_;
  std::mutex mutex_;
  std::unique_ptr<audio::AudioDevices> devices_;
};

}  // namespace brelk::app
