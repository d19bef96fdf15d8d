#pragma once

#include <memory>

#include "base/own/shared.h"
#include "base/runtime/clock.h"
#include "core/account/session/account_context.h"
#include "core/chat/env.h"
#include "core/state/room_upkeep.h"

namespace brelk::app {

// What a session of the running program is started with.
struct ProgramSessionDeps {
  Shared<const state::SessionHost> host;
  Shared<chat::RoomSource> rooms;
  Shared<chat::MessageNeighbours> neighbours;
  rt::Clock& clock;
  Shared<state::RoomUpkeep> upkeep;
};

// Every way into a session of the program ends here: the client gets its sync side (the stores and
// the device's encryption), the snapshot reads the account from its stores, and the session starts.
account::StartSession program_start_session(ProgramSessionDeps deps);

}  // namespace brelk::app
