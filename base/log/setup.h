#pragma once

#include <filesystem>

#include "base/error/error.h"

namespace brelk::log {

struct LoggingSetUp {
  std::filesystem::path path;  // where the log file is (or would be)
  bool to_file = false;        // false: standard error only
};

// Prepares the log file, reads the filter (bad directives are reported on standard error) and installs
// the process's subscriber. Fails only when a subscriber is installed already.
Result<LoggingSetUp> set_up_logging();

}  // namespace brelk::log
