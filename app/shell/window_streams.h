#pragma once

#include <cstddef>
#include <string>

namespace brelk::app {

// The stream views each window watches, as the call's stream registry records them by window label.
class WindowStreams {
 public:
  virtual ~WindowStreams() = default;
  // Stops every watch the window with that label started (those of ended calls are dropped uncounted);
  // answers how many were stopped.
  virtual std::size_t stop_window_streams(const std::string& label) = 0;
};

}  // namespace brelk::app
