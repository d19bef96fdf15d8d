#pragma once

#include "core/state/room_upkeep.h"

namespace brelk::session::testing {

// Test support: sessions whose tests are about something else run without the room upkeep.
class NoRoomUpkeep final : public state::RoomUpkeep {
 public:
  rt::Task<void> run_session_upkeep(state::Brelk) override { co_return; }
};

}  // namespace brelk::session::testing
