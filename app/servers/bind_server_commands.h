#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/commands/dispatcher.h"
#include "base/own/shared.h"
#include "base/runtime/clock.h"
#include "core/servers/reported_deletions.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

// What the server commands share: the state, the page's updates, the call they may end, the deletions
// this device made itself, the clock of their waits and the invite-link service account.
struct ServerCommandDeps {
  state::Brelk brelk;
  state::Publisher& publisher;
  state::VoiceLink& voice;
  Shared<servers::ReportedDeletions> deletions;
  rt::Clock& clock;
  std::optional<std::string> link_service_user{};
};

// Creating, arranging, opening, deleting and leaving servers and channels.
Result<void> bind_server_commands(commands::CommandTable& table, ServerCommandDeps deps);

}  // namespace brelk::app
