/*
 * After a delay, asks once for the user's own presence, marks it known unless the answer fails or
 * is "offline", and requests a refresh either way.
 */
#include "core/people/tasks/task_bodies.h"

namespace brelk::people {

rt::Task<void> run_presence_probe(PeopleTaskDeps deps, std::shared_ptr<matrix::Client> client) {
  co_await deps.clock.sleep_for(kPresenceProbeDelay);
  auto own = co_await deps.presence.own_presence(std::move(client));
  if (own && *own != "offline") {
    deps.people.update([](PeopleState& s) { s.presence_known = true; });
  }
  deps.publisher.request();
}

}  // namespace brelk::people
