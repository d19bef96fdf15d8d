#pragma once

#include <chrono>
#include <memory>

#include "base/runtime/clock.h"
#include "core/route/entry_cache.h"
#include "core/route/path_check.h"
#include "core/route/route_status.h"

namespace brelk::route {

struct SupervisorTimes {
  rt::Clock::Duration watching = std::chrono::seconds(180);  // between probes of a known path
  rt::Clock::Duration idle = std::chrono::hours(6);          // while no path is known yet
  rt::Clock::Duration request_limit = std::chrono::seconds(20);
};

// One round: probes the watched path, refreshes the entry list from the homeserver when it answers,
// and turns the detour on when the direct path is blocked and an entry server is known, off when the
// path is open.
rt::Task<void> check_route(RouteStatus& status, PathCheck& check, const EntryCache& cache, rt::Clock& clock,
                           rt::Clock::Duration request_limit);

// Takes the kept entry list, then runs a round whenever its wait ends: `times.watching` after a round,
// `times.idle` while no path is watched, at once when nudged. Runs until aborted.
rt::Task<void> run_route_supervisor(std::shared_ptr<RouteStatus> status, std::shared_ptr<PathCheck> check,
                                    EntryCache cache, rt::Clock& clock, SupervisorTimes times);

}  // namespace brelk::route
