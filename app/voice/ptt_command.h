#pragma once

#include "app/commands/dispatcher.h"
#include "app/voice/voice_join.h"

namespace brelk::app {

// `brelk_ptt`: the push-to-transmit key of the current call (a key name, or null for none).
Result<void> bind_ptt_command(commands::CommandTable& table, const VoiceDeps& deps);

}  // namespace brelk::app
