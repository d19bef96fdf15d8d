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
                                     std::vector<records::Notice>& notices) {
  using records::NoticeCode;
  auto& devices = handle.devices();
  const auto mics = devices.recording_devices();
  if (mics.empty()) {
    notices.push_back(records::notice<NoticeCode::no_mic>({}));
  }
  if (choice.mic && !mics.empty()) {
    if (auto index = index_of(mics, *choice.mic)) {
      if (auto selected = devices.select_recording_device(*index); !selected) {
        return fail(std::move(selected.error()).context("mic"));
      }
    } else {
      notices.push_back(records::notice<NoticeCode::mic_missing>({.name = *choice.mic}));
    }
  }
  if (choice.speaker) {
    if (auto index = index_of(devices.playout_devices(), *choice.speaker)) {
      if (auto selected = devices.select_playout_device(*index); !selected) {
        return fail(std::move(selected.error()).context("speaker"));
      }
    } else {
      notices.push_back(records::notice<NoticeCode::out_missing>({.name = *choice.speaker}));
    }
  }
  return {};
}

}  // namespace brelk::voice
