#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error/error.h"

namespace brelk::capture {

// One monitor of the desktop, as the display server describes it now.
struct MonitorEntry {
  std::string name;         // the monitor's own name
  std::string device_name;  // the output that shows it (the monitor's name when it has no output)
  std::uint64_t index = 0;  // display number, from 1 in listing order: how a capture finds it again
  std::int32_t x = 0;       // position on the desktop, in pixels
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_rate = 0;  // hertz of the current mode; 0 when unknown
  bool primary = false;            // holds the desktop point (0, 0)
  bool operator==(const MonitorEntry&) const = default;
};

// Asks the display server afresh; fails only when it cannot be reached ("monitors: " + why).
Result<std::vector<MonitorEntry>> list_monitors();

}  // namespace brelk::capture
