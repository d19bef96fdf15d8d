#pragma once

#include "app/commands/dispatcher.h"
#include "app/voice/call_exit.h"
#include "app/voice/voice_join.h"

namespace brelk::app {

// Joining and leaving voice rooms, mute, deafen, per-user volumes and voice moderation. The leave goes
// out through `exit`, which also cancels the user's own ringing call in the room left.
Result<void> bind_voice_commands(commands::CommandTable& table, const VoiceDeps& deps, CallExit& exit);

}  // namespace brelk::app
