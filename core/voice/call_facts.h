#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/snapshot/call_facts.h"
#include "core/voice/diagnostics.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::voice {

// The call's counters as the snapshot shows them (levels in units, not thousandths).
records::VoiceDiagnostics voice_link_status(const CallCounters& counters, std::size_t remote_participants,
                                            bool e2ee_enabled, std::vector<std::string> speakers);

// One entry per remote participant: muted when it publishes no unmuted microphone, deafened as its last
// "zorv.voice_state" said, the band its voice was last measured at (Hz); the quality and band stay
// unknown until measured.
std::map<std::string, snapshot::ParticipantVoiceState> participant_figures(
    const std::vector<mediaroom::Participant>& remote, const std::map<std::string, bool>& deafened,
    const std::map<std::string, std::string>& qualities, const std::map<std::string, std::uint32_t>& bands);

}  // namespace brelk::voice
