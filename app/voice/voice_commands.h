#pragma once

#include "app/commands/dispatcher.h"
#include "app/voice/voice_join.h"

namespace brelk::app {

// Joining and leaving voice rooms, mute, deafen, per-user volumes and voice moderation.
Result<void> bind_voice_commands(commands::CommandTable& table, const VoiceDeps& deps);

}  // namespace brelk::app
