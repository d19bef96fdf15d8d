#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/runtime/executor.h"

namespace brelk::rt {

namespace detail {
struct TaskState;
}

// A detached task started by `spawn`. Dropping the handle leaves the task running.
class TaskHandle {
 public:
  TaskHandle() = default;

  // Asks the task to stop: it ends at its next suspension point with operation_aborted (a timer, mutex,
  // channel or clock wait it is suspended in is woken). Thread-safe; no effect once it has finished.
  void abort() const;

  // Ended: completed, failed, aborted, or dropped unfinished with its executor's context.
  bool finished() const;

  // Completes when the task has ended, however it ended. An empty handle counts as finished.
  Task<void> join() const;

  // Blocks the calling thread until the task has ended. Never call it from a thread the task needs.
  void join_blocking() const;

  const std::string& name() const;

 private:
  friend TaskHandle spawn(Executor executor, Task<void> task, std::string name);
  explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::TaskState> state_;
};

// Starts `task` on a strand of its own over `executor`; a strand passed in is looked through, so tasks
// never share one and a task spawned from a task runs beside it (guard shared state with AsyncMutex).
// An exception escaping the task is logged with its name and ends only the task.
TaskHandle spawn(Executor executor, Task<void> task, std::string name);

// The tasks of one owner: destroying the set aborts every task still running, so tasks end with their
// owner. A task ends at its next suspension point after that, so it must not touch its owner once it has
// been aborted.
class TaskSet {
 public:
  TaskSet() = default;
  ~TaskSet();

  TaskSet(const TaskSet&) = delete;
  TaskSet& operator=(const TaskSet&) = delete;

  TaskHandle spawn(Executor executor, Task<void> task, std::string name);
  void abort_all();

  // Completes when every task spawned so far has ended.
  Task<void> join_all();

  // Tasks not yet finished.
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<TaskHandle> tasks_;
};

}  // namespace brelk::rt
