#pragma once

#include "app/people/bind_people_commands.h"
#include "app/voice/voice_join.h"
#include "core/friends/direct_rooms.h"
#include "core/people/people_state.h"

namespace brelk::app {

// The voice leave of the program behind the people commands: the user's own ringing call in the room
// being left is cancelled first, then the call is left.
class VoiceCallExit final : public CallExit {
 public:
  VoiceCallExit(const VoiceDeps& voice, people::PeopleShared& people, friends::DirectRooms& direct)
      : voice_(voice), people_(people), direct_(direct) {}

  rt::Task<Result<void>> leave_current_call() override;

 private:
  const VoiceDeps& voice_;
  people::PeopleShared& people_;
  friends::DirectRooms& direct_;
};

}  // namespace brelk::app
