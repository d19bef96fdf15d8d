/*
 * Checks how spawned tasks end, whether by abort, exception, normal return or the destruction of
 * their TaskSet, and what joiners, the log and the counters show afterwards. Each test drives an
 * io_context on its own thread with run_ready, which never blocks, so no real time has to pass.
 * The usual order is to spawn, run until the tasks park, then abort or advance the virtual clock
 * and run again to let the effects through. Coroutine lambdas take what they use as parameters,
 * because captures would die with the temporary closure while the task is still suspended.
 */
#include "base/runtime/task.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "base/log/subscriber.h"
#include "base/runtime/async_mutex.h"
#include "base/runtime/channel.h"
#include "base/runtime/clock.h"
#include "base/runtime/test_support.h"

namespace brelk::rt {
namespace {

using namespace std::chrono_literals;
using testing::run_ready;

// What a task may be suspended in when it is aborted.
struct WaitContext {
  VirtualClock clock;
  AsyncMutex<int> mutex;
  // Taken during construction, so any later lock() has to park. Members initialise in declaration
  // order, so this must stay below mutex.
  std::optional<AsyncMutex<int>::Guard> held = mutex.try_lock();
  // Holding both ends with nothing sent leaves a receive pending.
  std::pair<OneshotSender<int>, OneshotReceiver<int>> channel = oneshot<int>();
};

struct AbortCase {
  const char* name;
  std::function<Task<void>(WaitContext&)> wait;
};

// GoogleTest finds this by argument-dependent lookup and prints the name rather than the bytes of
// the struct.
void PrintTo(const AbortCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

class AbortWhileWaiting : public ::testing::TestWithParam<AbortCase> {
 protected:
  boost::asio::io_context io;
  WaitContext context;
};

TEST_P(AbortWhileWaiting, WakesTheTaskWithAbortedAndItsJoinerSeesTheEnd) {
  bool reached_end = false;
  bool saw_aborted = false;
  TaskHandle task = spawn(
      io.get_executor(),
      [](std::function<Task<void>(WaitContext&)> wait, WaitContext& in, bool& ended,
         bool& aborted) -> Task<void> {
        try {
          co_await wait(in);
          ended = true;
        } catch (const boost::system::system_error& error) {
          aborted = error.code() == boost::asio::error::operation_aborted;
          // Rethrown so that the task still ends with operation_aborted, as it would without this
          // handler.
          throw;
        }
      }(GetParam().wait, context, reached_end, saw_aborted),
      GetParam().name);
  bool joined = false;
  spawn(
      io.get_executor(),
      [](TaskHandle awaited, bool& done) -> Task<void> {
        co_await awaited.join();
        done = true;
      }(task, joined),
      "joiner");
  // This pass parks both tasks. The two checks after it show the wait is really pending, so the
  // later end can only come from the abort.
  run_ready(io);
  ASSERT_FALSE(task.finished());
  EXPECT_FALSE(joined);

  // abort() only posts the signal to the task's strand, so nothing changes until the context runs.
  // The same pass then resumes the joiner, which finish() completes without an error even for an
  // aborted task.
  task.abort();
  run_ready(io);
  EXPECT_TRUE(task.finished());
  EXPECT_TRUE(saw_aborted);
  EXPECT_FALSE(reached_end);
  EXPECT_TRUE(joined);
  // A cancelled virtual sleep must also leave the clock's list; the other cases never add a
  // sleeper to this clock.
  EXPECT_EQ(context.clock.sleepers(), 0U);
}

// Each case is a wait that cannot end by itself here: an hour of real time, a virtual clock that
// is not advanced, a lock the fixture holds, a channel without a value, and a task stuck on that
// lock.
INSTANTIATE_TEST_SUITE_P(
    Waits, AbortWhileWaiting,
    ::testing::Values(
        AbortCase{"real_timer", [](WaitContext&) { return real_clock().sleep_for(1h); }},
        AbortCase{"virtual_sleep", [](WaitContext& c) { return c.clock.sleep_for(1s); }},
        AbortCase{"mutex_lock", [](WaitContext& c) -> Task<void> { auto guard = co_await c.mutex.lock(); }},
        AbortCase{"channel_receive",
                  [](WaitContext& c) -> Task<void> { (void)co_await c.channel.second.receive(); }},
        AbortCase{"join",
                  [](WaitContext& c) -> Task<void> {
                    // Joins a task that waits for the held lock.
                    TaskHandle other = spawn(
                        co_await boost::asio::this_coro::executor,
                        [](AsyncMutex<int>& m) -> Task<void> { auto guard = co_await m.lock(); }(c.mutex),
                        "other");
                    // The abort cancels this join, not the task being joined: dropping the handle
                    // of "other" leaves it running.
                    co_await other.join();
                  }}),
    [](const auto& param_info) { return param_info.param.name; });

// Every line the runtime logs in this process, from the first call on.
class CapturedLog : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // The function-local static installs the sink once per process; later calls only return it.
  static CapturedLog& get() {
    static std::shared_ptr<CapturedLog> sink = [] {
      auto created = std::make_shared<CapturedLog>();
      // Everything is off except the runtime's target, which is opened down to debug because
      // requested aborts are logged at that level.
      auto installed = log::install_global(std::make_unique<log::Subscriber>(
          log::Filter::parse("off,brelk_core::runtime=debug", {}), created));
      EXPECT_TRUE(installed.has_value());
      return created;
    }();
    return *sink;
  }

  // The level of the first line holding `needle`, or "" when none does.
  std::string level_of(std::string_view needle) {
    // This is the base sink's own mutex, held while sink_it_ appends, so a search never sees a
    // half-written line.
    std::lock_guard lock(mutex_);
    const auto at = text_.find(needle);
    if (at == std::string::npos) {
      return "";
    }
    // Steps back to the start of the line and reads up to its first space. In "debug a b\nerror
    // boom\n", "boom" is at 16 and the newline before it at 9, so the word from 10 to 15, "error",
    // is returned. The first line has no newline before it and starts at 0.
    const auto line_start = text_.rfind('\n', at);
    const auto begin = line_start == std::string::npos ? 0 : line_start + 1;
    return text_.substr(begin, text_.find(' ', begin) - begin);
  }

 protected:
  // Writes level, space, message and newline, the layout level_of relies on.
  void sink_it_(const spdlog::details::log_msg& message) override {
    const auto level = spdlog::level::to_string_view(message.level);
    text_.append(level.data(), level.size()).append(" ");
    text_.append(message.payload.data(), message.payload.size()).append("\n");
  }
  void flush_() override {}

 private:
  std::string text_;
};

class TaskTest : public ::testing::Test {
 protected:
  boost::asio::io_context io;
  VirtualClock clock;
};

TEST_F(TaskTest, AbortTakesEffectAtTheNextSuspensionPoint) {
  int steps = 0;
  TaskHandle task = spawn(
      io.get_executor(),
      [](int& count) -> Task<void> {
        for (;;) {
          ++count;
          // Posting to its own executor suspends the task without waiting for anything, so the
          // loop is always ready to run again.
          co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
        }
      }(steps),
      "spinner");
  io.run_one();  // Starts the task, which yields.
  task.abort();
  run_ready(io);
  EXPECT_TRUE(task.finished());
  // The signal queues behind work already posted, so a further step or two may run before it
  // lands. Without a working abort the loop would keep itself ready and run_ready would not
  // return.
  EXPECT_LE(steps, 3);
}

TEST_F(TaskTest, EndingsAreLoggedWithTheTaskName) {
  // The captured text is shared across the process and never cleared, and level_of takes the first
  // match, so the task names here must stay unique to this test.
  CapturedLog& log = CapturedLog::get();
  spawn(
      io.get_executor(),
      []() -> Task<void> {
        throw std::runtime_error("boom");
        // Never reached, but it makes the lambda a coroutine; without it the exception would be
        // thrown by the call itself, before spawn.
        co_return;
      }(),
      "failing-task");
  TaskHandle aborted = spawn(io.get_executor(), clock.sleep_for(1h), "aborted-task");
  spawn(
      io.get_executor(), []() -> Task<void> { co_return; }(), "quiet-task");
  run_ready(io);
  aborted.abort();
  run_ready(io);
  EXPECT_EQ(log.level_of("runtime: task failing-task failed: boom"), "error");
  EXPECT_EQ(log.level_of("runtime: task aborted-task aborted"), "debug");
  EXPECT_EQ(log.level_of("quiet-task"), "");
}

TEST_F(TaskTest, ATaskSpawnedFromATaskGetsItsOwnStrandBesideItsParents) {
  bool child_on_plain_strand = false;
  spawn(
      io.get_executor(),
      [](bool& plain) -> Task<void> {
        TaskHandle child = spawn(
            co_await boost::asio::this_coro::executor,
            [](bool& out) -> Task<void> {
              auto executor = co_await boost::asio::this_coro::executor;
              // The child's strand must wrap the io_context's executor directly. Nested in the
              // parent's strand, its inner executor would be another strand and the second
              // target() would give null.
              const auto* strand = executor.target<boost::asio::strand<Executor>>();
              out = strand != nullptr &&
                    strand->get_inner_executor().target<boost::asio::io_context::executor_type>() != nullptr;
            }(plain),
            "child");
        co_await child.join();
      }(child_on_plain_strand),
      "parent");
  run_ready(io);
  EXPECT_TRUE(child_on_plain_strand);
}

TEST_F(TaskTest, AnEscapingExceptionEndsOnlyItsTask) {
  TaskHandle failing = spawn(
      io.get_executor(),
      []() -> Task<void> {
        throw std::runtime_error("boom");
        co_return;
      }(),
      "failing");
  bool other_ran = false;
  spawn(
      io.get_executor(),
      [](bool& ran) -> Task<void> {
        ran = true;
        co_return;
      }(other_ran),
      "other");
  // Both tasks are queued by now, so an exception leaving the first would come out of this call
  // before the second had run.
  run_ready(io);
  EXPECT_TRUE(failing.finished());
  EXPECT_TRUE(other_ran);
}

TEST_F(TaskTest, JoinOfAFinishedOrEmptyHandleCompletesAtOnce) {
  TaskHandle done = spawn(
      io.get_executor(), []() -> Task<void> { co_return; }(), "done");
  run_ready(io);
  ASSERT_TRUE(done.finished());
  // The optional is tested for holding a value: a join left waiting gives nullopt and fails. The
  // first join takes the already-finished path, the second the path without any state.
  EXPECT_TRUE(testing::run_to_end(io, [](TaskHandle awaited) -> Task<bool> {
    co_await awaited.join();
    co_await TaskHandle().join();
    co_return true;
  }(done)));
  EXPECT_TRUE(TaskHandle().finished());
}

TEST_F(TaskTest, TaskSetEndsItsTasksWithItsOwner) {
  struct Owner {
    explicit Owner(boost::asio::io_context& io, VirtualClock& clock) {
      for (int i = 0; i < 3; ++i) {
        handles.push_back(tasks.spawn(io.get_executor(), clock.sleep_for(1h), "owned"));
      }
    }
    TaskSet tasks;
    std::vector<TaskHandle> handles;
  };
  auto owner = std::make_unique<Owner>(io, clock);
  // These copies keep the task states reachable after the owner is gone.
  std::vector<TaskHandle> handles = owner->handles;
  run_ready(io);
  EXPECT_EQ(owner->tasks.size(), 3U);
  EXPECT_EQ(clock.sleepers(), 3U);
  // The set's destructor only requests the aborts; the sleeps end in the run that follows.
  owner.reset();
  run_ready(io);
  for (const auto& handle : handles) {
    EXPECT_TRUE(handle.finished());
  }
  EXPECT_EQ(clock.sleepers(), 0U);
}

TEST_F(TaskTest, JoinAllWaitsForEveryTask) {
  TaskSet tasks;
  tasks.spawn(io.get_executor(), clock.sleep_for(1s), "short");
  tasks.spawn(io.get_executor(), clock.sleep_for(2s), "long");
  bool all_done = false;
  spawn(
      io.get_executor(),
      [](TaskSet& set, bool& done) -> Task<void> {
        // join_all copies the handles when it is called, so a task added to the set later would
        // not be waited for.
        co_await set.join_all();
        done = true;
      }(tasks, all_done),
      "join_all");
  run_ready(io);
  clock.advance(1s);
  run_ready(io);
  // At 1s only "short" has ended, so the joiner has moved on to "long", which ends at 2s.
  EXPECT_FALSE(all_done);
  EXPECT_EQ(tasks.size(), 1U);
  clock.advance(1s);
  run_ready(io);
  EXPECT_TRUE(all_done);
  EXPECT_EQ(tasks.size(), 0U);
}

}  // namespace
}  // namespace brelk::rt
