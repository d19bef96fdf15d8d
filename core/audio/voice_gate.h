#pragma once

#include <cstdint>

#include "core/audio/frame.h"
#include "core/audio/speech_activity.h"

namespace brelk::audio_engine {

inline constexpr float kGateFloor = 0.056234132F;  // -25 dB

struct GateSettings {
  bool enabled = true;       // vadEnabled
  bool automatic = true;     // vadAuto
  float threshold_db = -50;  // vadThreshold
};

// The voice gate of one microphone stream: decides whether the user's voice is present and, when
// enabled, fades the frame down to -25 dB while it is not, with hang times that keep word endings.
class VoiceGate {
 public:
  // Re-initialises the gate; `active` starts it closed at -25 dB, otherwise open at unity.
  void reset(bool active);
  bool active() const { return active_; }
  float gain() const { return gain_; }
  std::uint32_t long_hang_frames() const { return long_hang_frames_; }

  // The manual threshold: `threshold_db` clamped to [-100, 0].
  static float threshold(const GateSettings& settings);
  // The threshold in effect, the meter's marker: with the automatic threshold 3 dB above the noise floor
  // as the automatic gain has raised it, else the manual one.
  static float threshold(const GateSettings& settings, const SpeechVerdict& speech, float gain_db);
  // Whether voice is present: at or above the threshold in effect, or, with the automatic threshold, the
  // speech decision's flag. What the meter shows above its marker is sent, speech-like or not (a click,
  // the first instant of a word the speech decision has not caught yet).
  static bool voice_present(const GateSettings& settings, const SpeechVerdict& speech, float final_level_db,
                            float gain_db);

  // Runs the gate on the frame (only when enabled) and returns whether it is open.
  bool process(Frame& frame, const GateSettings& settings, const SpeechVerdict& speech, bool voice);

 private:
  bool active_ = false;
  float gain_ = 1.0F;
  std::uint32_t hang_frames_ = 0;
  std::uint32_t long_hang_frames_ = 0;
  std::uint32_t wake_hold_frames_ = 0;
  std::uint32_t quiet_run_frames_ = 0;
  bool wake_armed_ = true;
  bool wake_rearm_allowed_ = false;
};

}  // namespace brelk::audio_engine
