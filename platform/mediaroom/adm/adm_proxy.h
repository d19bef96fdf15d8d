#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::mediaroom {

enum class BuiltinEffect { echo_cancellation, gain_control, noise_suppression };

// One member's received sound, mixed into what the device module plays.
class PlayoutSource {
 public:
  virtual ~PlayoutSource() = default;
  // 48 kHz mono samples, any number at a time.
  virtual void push(std::span<const std::int16_t> samples) = 0;
  // Samples of silence the mix played in place of this sound while some of it waited to be played.
  virtual std::uint64_t inserted_samples() const = 0;
};

// The media engine's own sound devices: a call can let them capture and play instead of the program's
// audio engine. Users are counted; the devices run from the first acquisition to the last release.
class AdmProxy {
 public:
  virtual ~AdmProxy() = default;

  virtual bool acquire_platform_adm() = 0;
  virtual void release_platform_adm() = 0;
  virtual int platform_adm_ref_count() const = 0;

  virtual bool enable_recording(bool on) = 0;
  virtual bool enable_playout(bool on) = 0;
  // The devices by their shown names, in the order selection takes their indexes.
  virtual std::vector<std::string> recording_devices() = 0;
  virtual std::vector<std::string> playout_devices() = 0;
  virtual Result<void> select_recording_device(std::size_t index) = 0;
  virtual Result<void> select_playout_device(std::size_t index) = 0;

  // Effects the devices themselves offer (hardware echo cancellation and the like).
  virtual bool builtin_available(BuiltinEffect effect) = 0;
  virtual bool set_builtin(BuiltinEffect effect, bool on) = 0;

  // While recording, every 10 ms of the microphone goes into `track`; null stops it.
  virtual void set_recording_track(std::shared_ptr<LocalAudioTrack> track) = 0;
  // A new source of the playout mix; it leaves the mix when dropped.
  virtual std::shared_ptr<PlayoutSource> add_playout_source() = 0;
};

}  // namespace brelk::mediaroom
