#pragma once

#include <functional>

#include "app/account/account_commands.h"
#include "app/shell/run.h"
#include "app/shell/services.h"
#include "app/start_up.h"
#include "core/base/error.h"

namespace brelk::app {

// Where the application comes together after start-up: the router, the state, the shell with its
// plug-ins and handlers, the generated context and the window event loop. Answers the exit code the
// program asked for when the loop ends. `wire` adds the areas the program's entry brings.
Result<int> run_shell(StartUp start, const WireSubsystems& wire = {});

// What the program's subsystems are built with; tests swap the account's outside world.
struct ProgramParts {
  std::function<AccountCommandDeps(account::StartSession)> account = program_account_deps;
};

// The subsystems the shell runs with: the state, the snapshot, the session with its account and
// message commands.
Subsystems program_subsystems(ProgramParts parts = {});

}  // namespace brelk::app
