#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/records/audio_status.h"
#include "platform/audio/audio.h"

// The engine's view of the sound server's devices: the list for the page, the lookup of a chosen device
// and the stream format asked of it. Ids and the host name are the sound server's own.
namespace brelk::audio_engine {

inline constexpr std::string_view kHostName = "PulseAudio";

// Inputs that record an output (monitors) are left out; the first of two equal ids wins.
records::AudioDeviceList device_list(const audio::DeviceSnapshot& snapshot);

struct FoundDevice {
  std::optional<audio::DeviceInfo> device;  // none: no match and no default
  bool fell_back = false;                   // the named device was not found; the default stands in
  bool is_default = false;                  // open it as "the default" so the server can move the stream
};

// Looks `name` up among the devices of `direction`: id equal, name equal ignoring case, name containing
// it, id containing it; an empty or blank name means the default.
FoundDevice find_audio_device(const Result<audio::DeviceSnapshot>& snapshot, std::string_view name,
                              audio::Direction direction);

// The device's own configuration when its format is usable; otherwise the first usable range by format
// preference (F32, I16, I32, U16, F64, U8); 48 kHz whenever a range of that format and channel count
// covers it. Outputs honour BRELK_PLAYBACK_QA_RATE (44100, 48000, 96000) and BRELK_PLAYBACK_QA_CHANNELS
// (1, 2, 6, 8).
audio::StreamConfig choose_stream_config(const audio::DeviceInfo& device, audio::Direction direction);

// Substring words of a name (or device type) that mark headphones; the name is lower-cased first.
bool looks_like_headphones(std::string_view name, std::string_view kind);

}  // namespace brelk::audio_engine
