#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "base/runtime/task.h"

namespace brelk::state {

// Every background task of one signed-in session. Ending the session aborts them all and refuses any
// task spawned later (a handler still running when the session ends), so nothing of one account goes on
// into the next.
class SessionTasks {
 public:
  explicit SessionTasks(rt::Executor executor) : executor_(std::move(executor)) {}
  ~SessionTasks() { end(); }

  SessionTasks(const SessionTasks&) = delete;
  SessionTasks& operator=(const SessionTasks&) = delete;

  // Once the session has ended the task is dropped without running and the handle is empty.
  rt::TaskHandle spawn(rt::Task<void> task, std::string name);
  void end();
  bool ended() const;

  // Tasks still running.
  std::size_t running() const { return tasks_.size(); }
  rt::Task<void> join_all() { return tasks_.join_all(); }
  const rt::Executor& executor() const { return executor_; }

 private:
  rt::Executor executor_;
  mutable std::mutex mutex_;
  bool ended_ = false;
  rt::TaskSet tasks_;
};

}  // namespace brelk::state
