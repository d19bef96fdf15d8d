#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "base/runtime/task.h"
#include "core/screen/app_audio_target.h"
#include "core/screen/screen_share.h"
#include "core/screen/share_audio_capture.h"
#include "platform/audio/audio.h"

namespace brelk::screen {

// Where a share's sound comes from; tests give the sound server their own process facts.
class ShareSoundSource {
 public:
  virtual ~ShareSoundSource() = default;
  // Waits for the sound server: call it on the blocking pool.
  virtual Result<ShareAudioCapture> start(const AppAudioRequest& request, ShareAudioSink::Send send,
                                          std::function<void(const std::string&)> on_end) = 0;
};

// The sound server's per-application capture.
class PulseShareSound final : public ShareSoundSource {
 public:
  PulseShareSound(audio::AudioDevices& devices, ProcessFacts facts, ShareAudioSwitches switches)
      : devices_(devices), facts_(std::move(facts)), switches_(std::move(switches)) {}
  Result<ShareAudioCapture> start(const AppAudioRequest& request, ShareAudioSink::Send send,
                                  std::function<void(const std::string&)> on_end) override {
    return start_share_audio_capture(devices_, request, facts_, switches_, std::move(send),
                                     std::move(on_end));
  }

 private:
  audio::AudioDevices& devices_;
  ProcessFacts facts_;
  ShareAudioSwitches switches_;
};

// Switches a share's sound on (the application of a shared window, else everything but the program, as
// the track "screen-audio:<sid>" at 128 kbit/s without DTX) or off; asking for what already is changes
// nothing. A failed start leaves the sound off with its reason in the share's `audio_error`, which only
// the next successful start clears. A sound whose capture ends by itself counts as off from then on.
// The track is fed by a task on the caller's executor.
rt::Task<Result<void>> set_share_sound(std::shared_ptr<ShareEntry> share,
                                       std::shared_ptr<mediaroom::MediaRoom> room, ShareSoundSource& source,
                                       bool on);

// What the page shows of a share's sound; read it under the share's lock.
struct ShareSoundView {
  bool running = false;
  std::string scope = "all";
  std::optional<std::string> error;
};
ShareSoundView share_sound_view(const ShareEntry& share);

}  // namespace brelk::screen
