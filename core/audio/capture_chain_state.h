#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "core/audio/frame.h"
#include "core/audio/speech_activity.h"
#include "core/audio/stages.h"
#include "core/audio/voice_gate.h"

namespace brelk::audio_engine {

inline constexpr std::size_t kLookAheadFrames = 6;  // 60 ms, so the gate opens before the first word

// The processing state of one microphone stream; every opening starts with a fresh one.
struct CaptureChainState {
  CaptureChainState() = default;
  explicit CaptureChainState(ProcessingStages& stages);

  std::unique_ptr<SpeechDetector> speech_detector;
  SpeechActivity speech;
  std::unique_ptr<BandMeter> band;
  std::unique_ptr<GainStage> gain;
  std::unique_ptr<EchoBypassStage> echo_bypass;
  std::unique_ptr<NoiseStage> noise;
  std::deque<Frame> look_ahead;
  VoiceGate gate;
  std::uint8_t previous_mode = 255;  // none yet
  std::int16_t last_sample = 0;
  std::uint32_t raw_probe_frames = 0;
  std::uint32_t raw_probe_quiet_frames = 0;
};

}  // namespace brelk::audio_engine
