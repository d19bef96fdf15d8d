#pragma once

// What the commands of voice rooms and the audio devices answer.

#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/records/audio_status.h"
#include "base/records/record.h"
#include "base/records/screen_share.h"

namespace brelk::commands {

// What a device picker may offer: the audio devices, and the screens and windows to share.
struct CaptureDevices {
  std::optional<records::AudioDeviceList> audio{};  // none when the devices could not be listed
  std::vector<records::CaptureSource> screens{};
  std::vector<records::CaptureSource> windows{};

  static constexpr std::string_view record_name = "CaptureDevices";
  static constexpr auto fields() {
    using C = CaptureDevices;
    return std::tuple{records::optional("audio", &C::audio), records::required("screens", &C::screens),
                      records::required("windows", &C::windows)};
  }
};

}  // namespace brelk::commands
