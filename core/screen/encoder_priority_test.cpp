#include "core/screen/encoder_priority.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <future>
#include <thread>

#include "base/runtime/test_support.h"

namespace brelk::screen {
namespace {

using namespace std::chrono_literals;

TEST(LowersEncoderPriority, OnlyTheExactWordNormalKeepsThePriority) {
  const struct {
    std::optional<std::string> setting;
    bool lowers;
  } cases[] = {{std::nullopt, true}, {"normal", false}, {"Normal", true}, {"", true}, {"low", true}};
  for (const auto& [setting, lowers] : cases) {
    EXPECT_EQ(lowers_encoder_priority(setting), lowers) << setting.value_or("(unset)");
  }
}

// Changes no thread: it notes each fragment asked for and returns two fixed names.
class RecordingPriorities final : public ThreadPriorities {
 public:
  std::vector<std::string> lower_threads_priority(std::string_view fragment) override {
    asked.emplace_back(fragment);
    return {"EncoderQueue1:s", "EncoderQueue2:s"};
  }
  std::vector<std::string> asked;
};

TEST(LowerEncoderPriority, LowersTheEncoderThreadsTwoSecondsLater) {
  boost::asio::io_context io;
  rt::VirtualClock clock;
  rt::BlockingPool blocking(1);
  RecordingPriorities threads;
  auto task = rt::spawn(io.get_executor(), lower_encoder_priority(threads, blocking, clock), "priority");
  // One millisecond short of the two seconds nothing may have been asked yet.
  rt::testing::advance_and_run(clock, io, 1999ms);
  EXPECT_TRUE(threads.asked.empty());
  rt::testing::advance_and_run(clock, io, 1ms);
  // The listing runs on the pool; the task ends back on its own executor.
  for (int i = 0; i < 1000 && !task.finished(); ++i) {
    rt::testing::run_ready(io);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(task.finished());
  EXPECT_EQ(threads.asked, std::vector<std::string>{"EncoderQueue"});
}

TEST(ProcessThreadPriorities, LowersAThreadNamedAfterTheEncoderQueue) {
  std::promise<pid_t> started;
  std::promise<void> done;
  std::thread encoder([&] {
    // The name is set before the id is handed over, so the listing below cannot run while the
    // thread still has its old name.
    pthread_setname_np(pthread_self(), "EncoderQueue9:s");
    started.set_value(gettid());
    // Keeps the thread alive until its priority has been read; a finished thread would not be
    // listed.
    done.get_future().wait();
  });
  const pid_t id = started.get_future().get();
  std::thread other([&] { pthread_setname_np(pthread_self(), "brelk-other"); });
  other.join();
  errno = 0;
  const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(id));
  ProcessThreadPriorities threads;
  const auto changed = threads.lower_threads_priority("EncoderQueue");
  EXPECT_EQ(changed, std::vector<std::string>{"EncoderQueue9:s"});
  // A higher nice value means a lower priority.
  EXPECT_GT(getpriority(PRIO_PROCESS, static_cast<id_t>(id)), before);
  // The new thread inherited its nice value from this one, so the same number serves to show that
  // the calling thread was left alone.
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), before);
  // Has to come before the join, since the encoder thread waits for it.
  done.set_value();
  encoder.join();
}

}  // namespace
}  // namespace brelk::screen
