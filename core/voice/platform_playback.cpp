#include "core/voice/platform_playback.h"

#include <algorithm>

namespace brelk::voice {

namespace {

std::optional<std::size_t> index_of(const std::vector<std::string>& names, const std::string& name) {
  auto at = std::find(names.begin(), names.end(), name);
  if (at == names.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(at - names.begin());
}

}  // namespace

Result<void> select_platform_devices(mediaroom::PlatformAdmHandle& handle, const PlatformAudio& choice,
                                     std::vector<std::string>& notices) {
  auto& devices = handle.devices();
  const auto mics = devices.recording_devices();
  if (mics.empty()) {
    notices.emplace_back("no_mic");
  }
  if (choice.mic && !mics.empty()) {
    if (auto index = index_of(mics, *choice.mic)) {
      if (auto selected = devices.select_recording_device(*index); !selected) {
        return fail(std::move(selected.error()).context("mic"));
      }
    } else {
      notices.push_back("mic_missing:" + *choice.mic);
    }
  }
  if (choice.speaker) {
    if (auto index = index_of(devices.playout_devices(), *choice.speaker)) {
      if (auto selected = devices.select_playout_device(*index); !selected) {
        return fail(std::move(selected.error()).context("speaker"));
      }
    } else {
      notices.push_back("out_missing:" + *choice.speaker);
    }
  }
  return {};
}

}  // namespace brelk::voice
