#pragma once

#include <memory>

#include "base/runtime/clock.h"
#include "core/account/session/account_context.h"
#include "core/chat/env.h"
#include "core/state/room_upkeep.h"

namespace brelk::app {

// What a session of the running program is started with.
struct ProgramSessionDeps {
  std::shared_ptr<const state::SessionHost> host;
  std::shared_ptr<chat::RoomSource> rooms;
  std::shared_ptr<chat::MessageNeighbours> neighbours;
  rt::Clock& clock;
  std::shared_ptr<state::RoomUpkeep> upkeep;
};

// Every way into a session of the program ends here: the client gets its sync side (the stores and
// the device's encryption), the snapshot reads the account from its stores, and the session starts.
account::StartSession program_start_session(ProgramSessionDeps deps);

}  // namespace brelk::app
