/*
 * Puts one shared, late-made connection in front of the sound calls: each public method asks
 * devices() for the backend, then hands its arguments on. A failed connection comes back as the
 * caller's error, or as an empty subscription where the signature has no room for one.
 */
#include "app/audio/connected_devices.h"

namespace brelk::app {

Result<audio::AudioDevices*> ConnectedDevices::devices() {
  std::lock_guard lock(mutex_);
  // The lock is held across connect_(), so two callers arriving at once share one connection. A
  // failure leaves devices_ empty and the next call tries again; a success is kept, so the raw
  // pointer returned below stays valid as long as this object.
  if (!devices_) {
    auto connected = connect_();
    if (!connected) {
      return fail(connected.error());
    }
    devices_ = std::move(*connected);
  }
  return devices_.get();
}

Result<audio::DeviceSnapshot> ConnectedDevices::snapshot() {
  auto d = devices();
  if (!d) {
    return fail(d.error());
  }
  return (*d)->snapshot();
}

audio::Subscription ConnectedDevices::subscribe(std::function<void(const audio::DeviceEvent&)> on_event) {
  auto d = devices();
  // Without a connection on_event is dropped here, not kept for a later success.
  return d ? (*d)->subscribe(std::move(on_event)) : audio::Subscription();
}

Result<std::unique_ptr<audio::CaptureStream>> ConnectedDevices::open_capture(
    const audio::StreamOptions& options, audio::CaptureCallbacks callbacks) {
  auto d = devices();
  if (!d) {
    return fail(d.error());
  }
  return (*d)->open_capture(options, std::move(callbacks));
}

Result<std::unique_ptr<audio::PlaybackStream>> ConnectedDevices::open_playback(
    const audio::StreamOptions& options, audio::PlaybackCallbacks callbacks) {
  auto d = devices();
  if (!d) {
    return fail(d.error());
  }
  return (*d)->open_playback(options, std::move(callbacks));
}

Result<std::unique_ptr<audio::AppAudioCapture>> ConnectedDevices::start_app_capture(
    const audio::AppAudioTarget& target, audio::AppAudioCallbacks callbacks) {
  auto d = devices();
  if (!d) {
    return fail(d.error());
  }
  return (*d)->start_app_capture(target, std::move(callbacks));
}

}  // namespace brelk::app
