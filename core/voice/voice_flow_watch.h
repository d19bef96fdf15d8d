#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <string>

#include "base/runtime/broadcast.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "core/voice/locked.h"
#include "core/voice/voice_event.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::voice {

inline constexpr std::chrono::seconds kVoiceFlowInterval{1};

// What the watch holds of the session.
struct VoiceFlowWatch {
  std::shared_ptr<mediaroom::MediaRoom> room;
  // The user's own deafen: the call then receives no voice at all.
  std::shared_ptr<std::atomic<bool>> deafened;
  // The members the server hears speaking, as the room's events tell them.
  SharedLocked<std::vector<std::string>> active_speakers;
  // The members whose voice stays away after the rejoins; the call's facts show them as lost.
  SharedLocked<std::set<std::string>> silent_members;
  // Told the call's connection is lost while a member stays silent, and good again once none is.
  std::shared_ptr<rt::BroadcastSender<VoiceEvent>> voice_events;
  rt::Clock& clock;
};

// Every second: the room's receive statistics against its members' unmuted microphones. A voice that
// brings no sound for 5 s makes the room join anew (twice in a row at most) when the server hears its
// member speak or no voice comes at all; a voice still silent after that, or one the server does not hear
// while other voices come, is marked silent and the call's connection said to be lost until its sound
// comes. Nothing is expected while the user is deafened. Never ends by itself.
rt::Task<void> run_voice_flow_watch(VoiceFlowWatch watch);

}  // namespace brelk::voice
