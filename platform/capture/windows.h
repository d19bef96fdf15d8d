#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"

namespace brelk::capture {

// A top-level window that can be shared, topmost first.
struct WindowEntry {
  std::uint64_t id = 0;  // the top-level window: what a capture of it is given
  std::string title;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::uint32_t> pid;  // the process that says it owns the window
  bool operator==(const WindowEntry&) const = default;
};

// Mapped top-level windows that carry a title; fails only when the display cannot be reached.
Result<std::vector<WindowEntry>> list_windows();

// The process that owns a window, when the window says.
std::optional<std::uint32_t> window_process(std::uint64_t window);

}  // namespace brelk::capture
