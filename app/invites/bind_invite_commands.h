#pragma once

#include <memory>

#include "app/commands/dispatcher.h"
#include "base/own/shared.h"
#include "base/runtime/clock.h"
#include "core/invite_links/link_service_calls.h"
#include "core/rooms/server_rooms.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

// What the invitation commands share: the state, the page's updates, the clock of their waits, the
// channel joining after a server join, the HTTP client of the link service and where links live.
struct InviteCommandDeps {
  state::Brelk brelk;
  state::Publisher& publisher;
  rt::Clock& clock;
  rooms::JoinedRoomTasks& joined_rooms;
  Shared<http::Sender> http;
  invite_links::LinkSettings links{};
};

// Where links live, with the link service's address from BRELK_LINK_SERVICE_URL when it is set.
invite_links::LinkSettings link_settings_from_env();

// Invite links (create, list, revoke, resolve, join), pending invitations and community servers.
Result<void> bind_invite_commands(commands::CommandTable& table, InviteCommandDeps deps);

}  // namespace brelk::app
