/*
 * Decides per frame whether the gate is open and ramps the gain toward 1 or the floor. Countdowns
 * keep it open after voice, and in automatic mode a one-time wake hold opens it for an audible
 * sound not judged to be voice. Counters, wake flags and gain carry over between calls, so a
 * stream's frames must come in order, and reset starts afresh.
 */
#include "core/audio/voice_gate.h"

#include <algorithm>
#include <cmath>

namespace brelk::audio_engine {
namespace {

constexpr std::uint32_t kHang = 40;
constexpr std::uint32_t kLongHang = 150;
constexpr std::uint32_t kWakeHold = 100;
constexpr std::uint32_t kQuietRearm = 50;
constexpr float kOpenStep = 0.004166667F;     // about 5 ms to open
constexpr float kCloseStep = 0.00016384825F;  // about 120 ms to close

std::uint32_t down(std::uint32_t v) {
  return v == 0 ? 0 : v - 1;
}

}  // namespace

void VoiceGate::reset(bool active) {
  active_ = active;
  gain_ = active ? kGateFloor : 1.0F;
  hang_frames_ = 0;
  long_hang_frames_ = 0;
  wake_hold_frames_ = 0;
  quiet_run_frames_ = 0;
  wake_armed_ = true;
  wake_rearm_allowed_ = false;
}

float VoiceGate::threshold(const GateSettings& settings) {
  return std::clamp(settings.threshold_db, -100.0F, 0.0F);
}

// In automatic mode the threshold moves with the gain: a floor of -65 dB and 6 dB of gain give -56
// dB. The manual threshold ignores the gain.
float VoiceGate::threshold(const GateSettings& settings, const SpeechVerdict& speech, float gain_db) {
  return settings.automatic ? speech.noise_floor_db + 3.0F + gain_db : threshold(settings);
}

bool VoiceGate::voice_present(const GateSettings& settings, const SpeechVerdict& speech, float final_level_db,
                              float gain_db) {
  return (settings.automatic && speech.voice) || final_level_db >= threshold(settings, speech, gain_db);
}

bool VoiceGate::process(Frame& frame, const GateSettings& settings, const SpeechVerdict& speech, bool voice) {
  if (!settings.enabled) {
    return true;
  }
  std::uint32_t h = 0;
  if (voice) {
    hang_frames_ = kHang;
    long_hang_frames_ = kLongHang;
    wake_hold_frames_ = 0;
    wake_armed_ = false;
    wake_rearm_allowed_ = true;
    h = kHang;
  } else {
    h = hang_frames_ = down(hang_frames_);
    std::uint32_t long_before = long_hang_frames_;
    long_hang_frames_ = down(long_hang_frames_);
    // Tests the count from before the decrement, so likely speech on its last frame still renews
    // it: 1 falls to 0, then becomes 3. Weak speech lets the long count run down, so it cannot
    // hold the gate open without end.
    if (settings.automatic && long_before != 0) {
      if (speech.likely_speech) {
        hang_frames_ = kHang;
        long_hang_frames_ = std::min(long_hang_frames_ + 3, kLongHang);
        h = kHang;
      } else if (speech.weak_speech) {
        hang_frames_ = std::max<std::uint32_t>(h, 20);
        h = kHang;
      }
    }
  }

  if (speech.quiet) {
    quiet_run_frames_ = quiet_run_frames_ == UINT32_MAX ? quiet_run_frames_ : quiet_run_frames_ + 1;
    // Re-arming needs a voice frame since the last arming or reset as well as 50 quiet frames in a
    // row, so pauses in a noise alone do not bring another wake.
    if (quiet_run_frames_ >= kQuietRearm && wake_rearm_allowed_) {
      wake_armed_ = true;
      wake_rearm_allowed_ = false;
    }
  } else {
    quiet_run_frames_ = 0;
  }

  bool open = false;
  if (settings.automatic) {
    if (!speech.voice && speech.audible && speech.high_snr && wake_armed_) {
      wake_hold_frames_ = kWakeHold;
      wake_armed_ = false;
    } else {
      wake_hold_frames_ = down(wake_hold_frames_);
    }
    // At low signal-to-noise the wake hold and the long hang still count down but do not open the
    // gate.
    open = speech.high_snr ? (wake_hold_frames_ != 0 || long_hang_frames_ != 0 || h != 0 || voice)
                           : (h != 0 || voice);
  } else {
    wake_hold_frames_ = down(wake_hold_frames_);
    open = h != 0 || voice;
  }

  float target = open ? 1.0F : kGateFloor;
  float gain = gain_;
  for (auto& s : frame) {
    // Stepping per sample avoids a jump in level, and min and max stop the ramp exactly at the
    // target.
    gain = gain < target ? std::min(gain + kOpenStep, target) : std::max(gain - kCloseStep, target);
    s = round_to_i16(static_cast<float>(s) * gain);
  }
  gain_ = gain;
  return open;
}

}  // namespace brelk::audio_engine
