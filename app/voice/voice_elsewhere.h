#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/runtime/clock.h"
#include "core/rooms/call_members.h"
#include "core/state/session_hooks.h"

namespace brelk::matrix {
class Client;
}

namespace brelk::app {

// The room's current call members as the local store holds them; none when it cannot be read.
std::vector<rooms::CallMember> stored_call_members(matrix::Client& client, const std::string& room,
                                                   std::uint64_t now_ms);

// The user joined a call from another device after this device's call began (by more than 1.5 s, so
// this device's own write and a slow clock do not count).
bool joined_elsewhere(const std::vector<rooms::CallMember>& members, const std::string& own_user,
                      const std::string& own_device, std::uint64_t joined_ms);

struct ElsewhereDeps {
  state::Brelk brelk;
  state::Publisher& publisher;
  state::ShellOutlet& shell;
  rt::Clock& clock;
};

// A room's call membership changed: reads it from the local store and, when the user joined elsewhere,
// ends this device's call and tells the page (`voice_elsewhere`, which offers to connect here again).
rt::Task<void> check_voice_elsewhere(const ElsewhereDeps& deps, std::string room);

}  // namespace brelk::app
