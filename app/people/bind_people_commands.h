#pragma once

#include "app/commands/dispatcher.h"
#include "app/voice/call_exit.h"
#include "base/runtime/clock.h"
#include "core/friends/direct_rooms.h"
#include "core/people/people_state.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

// What the people commands share: the state, the page's updates, the clock of their waits, the one
// writer of `m.direct`, the people state with its current call, and the way out of a call.
struct PeopleCommandDeps {
  state::Brelk brelk;
  state::Publisher& publisher;
  rt::Clock& clock;
  friends::DirectRooms& direct;
  people::PeopleShared& people;
  CallExit& call_exit;
};

// Friend requests, direct messages, the notes room, user look-up, groups and calls.
Result<void> bind_people_commands(commands::CommandTable& table, PeopleCommandDeps deps);

}  // namespace brelk::app
