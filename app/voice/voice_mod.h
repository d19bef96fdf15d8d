#pragma once

#include "app/commands/dispatcher.h"
#include "app/voice/voice_join.h"

namespace brelk::app {

// `brelk_voice_mod`: a moderator mutes or unmutes a member of a voice channel for everyone, disconnects
// them, or moves them to another voice channel. The homeserver's power levels decide who may write the
// mute; the member's own client obeys a disconnect or move only from a sender whose level allows it.
Result<void> bind_voice_mod_command(commands::CommandTable& table, const VoiceDeps& deps);

// `brelk_voice_limit` and `brelk_voice_status`: a voice channel's member limit and status line.
Result<void> bind_voice_meta_commands(commands::CommandTable& table, const VoiceDeps& deps);

}  // namespace brelk::app
