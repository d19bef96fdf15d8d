#pragma once

#include "base/runtime/executor.h"
#include "core/state/app_state.h"

namespace brelk::state {

// The upkeep every session runs beside its sync: the repair of the user's community rooms and the
// watch for the user's call being taken over elsewhere. A task; it ends once nobody is signed in.
class RoomUpkeep {
 public:
  virtual ~RoomUpkeep() = default;
  virtual rt::Task<void> run_session_upkeep(Brelk brelk) = 0;
};

}  // namespace brelk::state
