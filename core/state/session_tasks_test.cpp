/*
 * Checks that ending a session's task set aborts what runs and refuses what comes later, both
 * directly and through sign_out_state. Time is virtual: the tasks sleep on a clock that the test
 * moves by hand, and run_ready lets the io_context work off what is due.
 */
#include "core/state/session_tasks.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/clock.h"
#include "base/runtime/test_support.h"
#include "core/state/app_state.h"

namespace brelk::state {
namespace {

using namespace std::chrono_literals;

// Sets `woke` only when the whole sleep has passed, so a flag still false after the hour shows
// that the task was aborted or did not run.
rt::Task<void> sleeper(rt::VirtualClock& clock, bool& woke) {
  co_await clock.sleep_for(1h);
  woke = true;
}

TEST(SessionTasks, EndingAbortsEveryTaskAndRefusesLaterOnes) {
  boost::asio::io_context io;
  rt::VirtualClock clock;
  SessionTasks tasks(io.get_executor());
  bool first = false;
  bool second = false;
  EXPECT_FALSE(tasks.spawn(sleeper(clock, first), "first").finished());
  EXPECT_FALSE(tasks.spawn(sleeper(clock, second), "second").finished());
  rt::testing::run_ready(io);
  EXPECT_EQ(tasks.running(), 2u);

  tasks.end();
  rt::testing::run_ready(io);
  EXPECT_EQ(tasks.running(), 0u);
  bool late = false;
  EXPECT_TRUE(tasks.spawn(sleeper(clock, late), "late").finished());
  // Two hours pass the one-hour sleep, so a task that had survived would set its flag now.
  rt::testing::advance_and_run(clock, io, 2h);
  EXPECT_FALSE(first || second || late);
}

TEST(SessionTasks, SignOutEndsTheSessionsTasks) {
  boost::asio::io_context io;
  rt::VirtualClock clock;
  AppState state;
  state.session_tasks = std::make_shared<SessionTasks>(io.get_executor());
  // A second owner: signing out drops the state's pointer, and the set must outlive that to be
  // asked afterwards.
  auto tasks = state.session_tasks;
  bool woke = false;
  tasks->spawn(sleeper(clock, woke), "session");
  rt::testing::run_ready(io);
  sign_out_state(state);
  rt::testing::run_ready(io);
  EXPECT_EQ(tasks->running(), 0u);
  EXPECT_TRUE(tasks->ended());
  EXPECT_FALSE(state.session_tasks);
}

}  // namespace
}  // namespace brelk::state
