#pragma once

#include <functional>
#include <memory>

#include "app/shell/startup_flags.h"
#include "core/runtime/executor.h"

namespace brelk::app {

struct Subsystems;

// What the shell owns before any subsystem is built: the process-wide flags and the runtime.
struct ShellServices {
  std::shared_ptr<StartupFlags> flags;
  rt::Executor executor;
  bool launched_minimized = false;
};

// Adds a subsystem built on the shell's services to what the shell runs with. Lets the program's
// entry plug in areas that are libraries above the shell's own.
using WireSubsystems = std::function<void(const ShellServices&, Subsystems&)>;

}  // namespace brelk::app
