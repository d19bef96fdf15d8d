#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

namespace brelk::audio {

// A scripted stand-in for the sound server, for tests of the code above this layer. Nothing runs on
// its own: the test delivers captured periods, asks for rendered ones and raises events, each on the
// test's own thread, so timed behaviour can follow a virtual clock.
class FakeAudioDevices final : public AudioDevices {
 public:
  FakeAudioDevices();
  ~FakeAudioDevices() override;

  // --- scripting ---
  void set_devices(DeviceSnapshot snapshot);
  // Updates the list as the event says (an added device must have been given with add_device first)
  // and delivers it to the subscribers.
  void add_device(DeviceInfo device);
  void remove_device(Direction direction, const std::string& id);
  void set_default(Direction direction, std::optional<std::string> id);
  void fail_snapshot(std::optional<Error> error);
  // The next opening of a stream fails with this error.
  void fail_next_open(Error error);
  // Streams opened from now on that ask for raw mode go through the server's processing, for this
  // reason; none allows raw mode again.
  void refuse_raw(std::optional<std::string> reason);

  // Open streams, by device id ("" for the default device).
  std::size_t open_captures() const;
  std::size_t open_playbacks() const;
  // Delivers one period to every started capture stream on the device; false when there is none.
  // `bytes` must hold exactly one period of that stream's format.
  bool deliver(const std::string& device_id, std::span<const std::byte> bytes);
  // Asks every started playback stream on the device for one period; returns what each rendered.
  std::vector<std::vector<std::byte>> render(const std::string& device_id);
  // Sends a stream event to every stream on the device; device_lost also ends them.
  void stream_event(const std::string& device_id, const StreamEvent& event);
  // The options each stream was opened with, in order.
  std::vector<StreamOptions> openings() const;

  void app_block(std::span<const std::int16_t> block);  // to every running application capture
  std::vector<AppAudioTarget> app_targets() const;

  // --- AudioDevices ---
  Result<DeviceSnapshot> snapshot() override;
  Subscription subscribe(std::function<void(const DeviceEvent&)> on_event) override;
  Result<std::unique_ptr<CaptureStream>> open_capture(const StreamOptions& options,
                                                      CaptureCallbacks callbacks) override;
  Result<std::unique_ptr<PlaybackStream>> open_playback(const StreamOptions& options,
                                                        PlaybackCallbacks callbacks) override;
  Result<std::unique_ptr<AppAudioCapture>> start_app_capture(const AppAudioTarget& target,
                                                             AppAudioCallbacks callbacks) override;

  struct Shared;  // lives as long as the fake or any stream it opened

 private:
  void post(const DeviceEvent& event);
  std::optional<Error> take_open_failure();

  std::shared_ptr<Shared> shared_;
};

}  // namespace brelk::audio
