/*
 * Wipes what the last session left in the people state and the reported deletions, then registers
 * the event handlers and spawns four tasks; the wipe comes first because handlers and tasks may
 * write there once they run.
 */
#include "core/people/tasks/people_tasks.h"

namespace brelk::people {

void PeopleTasks::start_people_tasks(state::Brelk brelk, std::shared_ptr<matrix::Client> client,
                                     const std::shared_ptr<state::SessionTasks>& tasks) {
  deps_.people.reset();
  deps_.deletions.clear();
  auto [sender, receiver] = rt::unbounded<session::PeopleEvent>();
  session::register_people_handlers(client, std::move(sender), deps_.people.presence(), deps_.clock);
  tasks->spawn(run_ring_loop(deps_, brelk), "people ring");
  tasks->spawn(run_people_events(deps_, brelk, std::move(receiver), tasks), "people events");
  tasks->spawn(run_startup_upkeep(deps_, brelk, std::move(client)), "start-up upkeep");
  tasks->spawn(run_call_watch(deps_, std::move(brelk)), "call watch");
}

}  // namespace brelk::people
