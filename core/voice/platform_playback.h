#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/records/notice.h"
#include "core/voice/call_audio.h"
#include "core/voice/join.h"
#include "platform/mediaroom/adm/platform_audio.h"

namespace brelk::voice {

// The members' voices played by the media engine's own devices, while the call holds them: the call's
// tasks may outlive its leave, and must not keep the devices open.
class PlatformPlayback final : public CallPlayback {
 public:
  explicit PlatformPlayback(std::weak_ptr<mediaroom::PlatformAdmHandle> handle)
      : handle_(std::move(handle)) {}
  std::shared_ptr<PlaybackSource> add_playback_source() override {
    auto handle = handle_.lock();
    return handle ? handle->devices().add_playout_source() : nullptr;
  }

 private:
  std::weak_ptr<mediaroom::PlatformAdmHandle> handle_;
};

// Chooses the microphone and speaker the user named among the media engine's devices. A name no device
// has leaves the default device and adds its notice to `notices` (`mic_missing` or `out_missing` with
// the name), as does a module without microphones (`no_mic`); a device that cannot be selected is the
// error ("mic: ...", "speaker: ...").
Result<void> select_platform_devices(mediaroom::PlatformAdmHandle& handle, const PlatformAudio& choice,
                                     std::vector<records::Notice>& notices);

}  // namespace brelk::voice
