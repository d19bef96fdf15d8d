#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "base/own/shared.h"
#include "base/records/account.h"
#include "base/runtime/clock.h"
#include "core/session/sync_supervisor.h"
#include "core/state/room_upkeep.h"
#include "core/state/session_hooks.h"
#include "platform/matrix/client.h"

namespace brelk::session {

struct SessionDeps {
  Shared<const state::SessionHost> host;
  Shared<state::MessageHooks> messages;
  rt::Executor executor;
  rt::Clock& clock;
  SupervisorOptions supervisor;
  Shared<state::RoomUpkeep> upkeep;
};

// Brings a signed-in client (with its stores attached) into service: handlers, one first sync (whose
// failure is the only failure, as the page's error text), the session's tasks and what the UI needs from
// the start. Answers who signed in and the state of key recovery.
rt::Task<std::expected<records::SessionStart, std::string>> start_session(
    state::Brelk brelk, std::shared_ptr<matrix::Client> client, SessionDeps deps);

// Applies each changed rule set to the state; ends when the rules channel closes.
rt::Task<void> run_notify_rules_task(state::Brelk brelk, rt::UnboundedReceiver<records::Rules> rules,
                                     std::shared_ptr<const state::SessionHost> host);

// The account's notification rules: from the server, else from the local store; empty when neither
// has readable ones.
rt::Task<records::Rules> load_notify_rules(matrix::Client& client);

}  // namespace brelk::session
