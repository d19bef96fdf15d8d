#pragma once

#include "core/audio/engine_shared.h"
#include "core/audio/frame.h"

namespace brelk::audio_engine {

// Decides from the echo memory whether the canceller starts in headphone mode (gentle, bypassed) or
// loudspeaker mode on the current output. Takes the chain lock: never call it while holding it.
void apply_echo_start_mode(EngineShared& shared);

struct EchoStageInput {
  bool effective_echo = false;
  bool high_pass = false;  // below 128 kbit/s
  float speech_prob = 0;
  float noise_floor_db = -100;
};

// The echo stage of the capture chain, under the chain lock: (re)builds the canceller when its
// configuration changes, runs it, measures whether the output echoes and remembers the verdict, leaves
// headphone mode when echo shows up, and lets the echo bypass crossfade the frame.
void run_echo_stage(EngineShared& shared, CaptureChainState& chain, Frame& frame, const Frame& analysis,
                    const EchoStageInput& input);

enum class EchoVerdict { none, echo, no_echo };

// The measurement's rule over measured, loud and cancelled frames; `restart` when the counters start over.
struct EchoRuling {
  EchoVerdict verdict = EchoVerdict::none;
  bool restart = false;
};
EchoRuling rule_echo(std::uint32_t measured, std::uint32_t loud, std::uint32_t cancelled);

}  // namespace brelk::audio_engine
