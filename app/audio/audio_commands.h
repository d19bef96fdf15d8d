#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/commands/dispatcher.h"
#include "base/own/shared.h"
#include "base/runtime/clock.h"
#include "core/audio/blocking.h"
#include "core/audio/engine.h"
#include "core/audio/mic_checks.h"
#include "core/audio/voice_tester.h"
#include "platform/capture/capture_platform.h"

namespace brelk::app {

struct AudioCommandDeps {
  Shared<audio_engine::AudioEngine> engine;
  Shared<audio_engine::MicChecks> checks;
  Shared<audio_engine::VoiceTest> voice_test;
  audio_engine::Blocking& blocking;
  rt::Clock& clock;
  Shared<std::atomic<std::uint32_t>> ring_volume;
  // Where `brelk_devices` finds the screens and windows a picker may offer.
  capture::CapturePlatform& capture;
};

// `brelk_audio_settings`, `brelk_audio_status`, `brelk_audio_devices`, `brelk_devices`,
// `brelk_test_sound`, `brelk_play_pcm`, `brelk_mic_test`, `brelk_mic_monitor`, `brelk_mic_record`,
// `brelk_mic_record_stop`, `brelk_voice_test_record`, `brelk_voice_test_play`, `brelk_voice_test_save`,
// `brelk_voice_test_cancel` and `brelk_ring_test`.
Result<void> bind_audio_commands(commands::CommandTable& table, AudioCommandDeps deps);

// Little-endian 16-bit samples of a request body: at most 6 s at 48 kHz; an odd last byte is ignored.
std::vector<std::int16_t> pcm_of_body(std::span<const std::uint8_t> body);

}  // namespace brelk::app
