#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/runtime/blocking.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"

namespace brelk::screen {

// The scheduling priority of this process's threads, chosen by name.
class ThreadPriorities {
 public:
  virtual ~ThreadPriorities() = default;
  // Lowers below normal every thread whose name contains `fragment`; the names of those changed.
  virtual std::vector<std::string> lower_threads_priority(std::string_view fragment) = 0;
};

// The threads as the system lists them.
class ProcessThreadPriorities final : public ThreadPriorities {
 public:
  std::vector<std::string> lower_threads_priority(std::string_view fragment) override;
};

// A share's encoders are lowered unless `setting` (BRELK_STREAM_PRIORITY) is exactly "normal".
bool lowers_encoder_priority(const std::optional<std::string>& setting);

// Two seconds after a share went out (its encoders run by then), its video encoder threads (named
// "EncoderQueue...") go below normal priority so the rest of the program keeps its share of the
// processors. The listing runs on the blocking pool.
rt::Task<void> lower_encoder_priority(ThreadPriorities& threads, rt::BlockingPool& blocking,
                                      rt::Clock& clock);

}  // namespace brelk::screen
