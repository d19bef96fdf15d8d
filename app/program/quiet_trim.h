#pragma once

#include <chrono>
#include <functional>
#include <mutex>

#include "base/runtime/clock.h"
#include "base/runtime/executor.h"
#include "base/runtime/task.h"
#include "core/snapshot/publish.h"

namespace brelk::app {

inline constexpr std::chrono::seconds kQuietBeforeTrim{5};

// Gives memory back once the program has been quiet for `quiet` after work: a sign-in and its first
// sync leave tens of MB free inside the heap, which the allocator would otherwise keep for good.
class QuietTrim {
 public:
  QuietTrim(rt::Executor executor, rt::Clock& clock, std::function<void()> give_back,
            rt::Clock::Duration quiet = kQuietBeforeTrim);

  // Work happened: memory is given back `quiet` after the last such call. Callable from any thread.
  void note_work();

 private:
  rt::Task<void> wait_for_quiet();

  rt::Executor executor_;
  rt::Clock& clock_;
  std::function<void()> give_back_;
  rt::Clock::Duration quiet_;
  std::mutex mutex_;
  rt::Clock::TimePoint last_work_{};
  bool waiting_ = false;
  rt::TaskSet tasks_;  // the one waiter; ends with this
};

// The publisher's way to the windows, noting each update as work: the memory a burst of updates
// (the first sync above all) needed is given back once they stop.
class TrimAfterUpdates final : public snapshot::UpdateSink {
 public:
  TrimAfterUpdates(snapshot::UpdateSink& sink, QuietTrim& trim) : sink_(sink), trim_(trim) {}

  void emit_update(std::shared_ptr<const std::string> record) override;
  rt::Task<bool> has_main_window() override { return sink_.has_main_window(); }

 private:
  snapshot::UpdateSink& sink_;
  QuietTrim& trim_;
};

}  // namespace brelk::app
