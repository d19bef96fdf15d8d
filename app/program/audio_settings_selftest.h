#pragma once

#include "app/audio/audio_area.h"
#include "app/program/settings_selftest.h"
#include "platform/capture/capture_platform.h"

namespace brelk::app {

// The self-test on the program's own audio engine, through the audio commands as the page calls them:
// every noise mode is applied and the settings put back, then a voice test is recorded, played both ways
// and saved, and the saved recordings are read back. The report names what each step gave.
class AudioSettingsSelftest final : public SettingsSelftest {
 public:
  AudioSettingsSelftest(AudioArea& audio, capture::CapturePlatform& capture)
      : audio_(audio), capture_(capture) {}

  rt::Task<Result<nlohmann::json>> run_settings_selftest(shell::AppHandle& app) override;

 private:
  AudioArea& audio_;
  capture::CapturePlatform& capture_;
};

}  // namespace brelk::app
