#pragma once

#include <string>
#include <string_view>

#include "platform/audio/audio.h"

namespace brelk::audio {

struct RealtimeResult {
  RealtimeOutcome outcome = RealtimeOutcome::not_requested;
  std::string text;
};

// The Linux counterpart of registering an audio thread as "Pro Audio": real-time FIFO
// scheduling when the system grants it, otherwise a raised priority, otherwise nothing. Never fails.
RealtimeResult request_realtime_for_current_thread();

}  // namespace brelk::audio
