#pragma once

#include <memory>

#include "app/shell_session_host.h"
#include "core/account/session/account_context.h"
#include "core/chat/env.h"
#include "core/runtime/clock.h"

namespace brelk::app {

// What a session of the running program is started with.
struct ProgramSessionDeps {
  std::shared_ptr<ShellSessionHost> host;
  chat::Hooks message_hooks;
  rt::Clock* clock = &rt::real_clock();
};

// Every way into a session of the program ends here: the client gets its sync side (the stores and
// the device's encryption), the snapshot reads the account from its stores, and the session starts.
account::StartSession program_start_session(ProgramSessionDeps deps);

}  // namespace brelk::app
