/*
 * Guards the ended flag and the task set with one mutex, so a spawn either lands before the abort
 * and is aborted with the rest, or sees the flag and is refused.
 */
#include "core/state/session_tasks.h"

namespace brelk::state {

rt::TaskHandle SessionTasks::spawn(rt::Task<void> task, std::string name) {
  std::lock_guard lock(mutex_);
  if (ended_) {
    return {};
  }
  return tasks_.spawn(executor_, std::move(task), std::move(name));
}

void SessionTasks::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  tasks_.abort_all();
}

bool SessionTasks::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

}  // namespace brelk::state
