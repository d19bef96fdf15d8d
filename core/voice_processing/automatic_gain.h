#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "core/audio/stages.h"
#include "core/voice_processing/apm.h"

namespace brelk::voice_processing {

// Raises a quiet microphone to a speaking level of about -22 dBFS, by at most 30 dB: unity until there
// is sound, then a gain from the loudest peak and RMS seen, and once 100 speech frames are known one from
// the 90th percentile of the speaking level, approached at +0.06/-0.12 dB per frame with held peaks kept
// at or below -6 dBFS. A gain-only module runs later in the chain.
class AutomaticGain final : public audio_engine::GainStage {
 public:
  void analyse(const audio_engine::Frame& analysis, const audio_engine::GainContext& context) override;
  void track_speech(const audio_engine::Frame& analysis, const audio_engine::Frame& after_echo,
                    bool far_loud) override;
  void apply(audio_engine::Frame& frame) override;
  void apply_module(audio_engine::Frame& frame) override;
  float gain() const override { return gain_; }
  void reset() override;

  bool has_speech_level() const { return has_speech_level_; }
  float speech_level_db() const { return speech_level_db_; }
  float initial_gain() const { return initial_gain_; }

 private:
  float desired_gain() const;

  std::deque<float> level_history_;
  float max_peak_ = 0;
  float max_rms_ = 0;
  float initial_gain_ = 0;
  std::uint32_t sound_frames_ = 0;
  std::uint32_t update_count_ = 0;
  bool has_speech_level_ = false;
  float speech_level_db_ = 0;
  float target_gain_ = 1;
  float gain_ = 1;
  float held_peak_ = 0;
  std::uint32_t hold_frames_ = 0;
  bool speech_seen_ = false;
  std::unique_ptr<AudioProcessingModule> module_;
};

}  // namespace brelk::voice_processing
