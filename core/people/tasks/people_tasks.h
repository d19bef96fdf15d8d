#pragma once

#include "core/people/tasks/task_bodies.h"

namespace brelk::people {

// Starts the people work of each session. The tasks belong to the session that started them: they end
// with it, so a quick sign-out and sign-in never leaves an older set running beside the new one.
class PeopleTasks final : public state::PeopleTasksLink {
 public:
  explicit PeopleTasks(PeopleTaskDeps deps) : deps_(deps) {}

  void start_people_tasks(state::Brelk brelk, std::shared_ptr<matrix::Client> client,
                          const std::shared_ptr<state::SessionTasks>& tasks) override;

 private:
  PeopleTaskDeps deps_;
};

}  // namespace brelk::people
