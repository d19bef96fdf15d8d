#pragma once

#include "app/shell/services.h"
#include "app/start_up.h"
#include "core/base/error.h"

namespace brelk::app {

// Where the application comes together after start-up: the router, the state, the shell with its
// plug-ins and handlers, the generated context and the window event loop. Answers the exit code the
// program asked for when the loop ends. `wire` adds the areas the program's entry brings.
Result<int> run_shell(StartUp start, const WireSubsystems& wire = {});

}  // namespace brelk::app
