#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/lab_args.h"
#include "base/error/error.h"

namespace brelk::app {

// What the start-up steps before the shell hand on to it.
struct StartUp {
  std::vector<std::string> args;      // process arguments without the executable
  LabArgs lab;                        // for the set-up hook
  bool minimized = false;             // for the splash decision
  bool automation = false;            // windows driven by a WebDriver service
  std::filesystem::path log_path;     // brelk.log (returned by brelk_log_path)
  std::filesystem::path logs_folder;  // the router's state folder; empty when the path has no parent
};

// Installs the TLS policy, sets up logging, writes the "started" line and reads the arguments. Fails
// only when the log subscriber cannot be installed.
Result<StartUp> start_up(std::vector<std::string> args);

inline constexpr int kStartFailed = 101;

}  // namespace brelk::app
