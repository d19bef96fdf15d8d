#pragma once

#include "base/error/error.h"
#include "base/runtime/task.h"

namespace brelk::app {

// Leaves the current call the way the voice leave does: a newer join generation, the tray, the
// connection state and the user's own ringing call in that room all follow.
class CallExit {
 public:
  virtual ~CallExit() = default;
  virtual rt::Task<Result<void>> leave_current_call() = 0;
};

}  // namespace brelk::app
