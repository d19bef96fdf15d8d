#include "core/state/session_tasks.h"

namespace brelk::state {

bool SessionTasks::spawn(rt::Task<void> task, std::string name) {
  std::lock_guard lock(mutex_);
  if (ended_) {
    return false;
  }
  tasks_.spawn(executor_, std::move(task), std::move(name));
  return true;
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
