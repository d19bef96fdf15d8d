#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/records/audio_status.h"
#include "base/records/settings_args.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "core/audio/frame_counters.h"

namespace brelk::voice {

class CallAudio;

using MicFrameCounters = audio_engine::FrameCounters;

// What the engine says of the microphone path at one moment.
struct MicReadings {
  MicFrameCounters counters;
  records::AudioSettings settings;
  records::AudioStatus status;
  records::MicMeter meter;
};

// The log's summary of the microphone path since `previous` counters were read.
std::string microphone_state_line(const MicFrameCounters& previous, const MicReadings& now);

// Every 30 s, one summary line of the call's microphone path; reads the engine and changes nothing.
rt::Task<void> log_microphone_state(std::shared_ptr<CallAudio> audio, rt::Clock* clock);

}  // namespace brelk::voice
