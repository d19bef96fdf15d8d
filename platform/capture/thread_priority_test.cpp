/*
 * Runs real threads under known names and checks which of them are listed and made nicer. The
 * helper holds its threads at a latch, so their ids stay valid while a test reads the niceness
 * from outside. Each test starts threads of its own, as raising a priority again can need
 * privileges.
 */
#include "platform/capture/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <latch>

#include "base/runtime/thread_name.h"

namespace brelk::capture {
namespace {

// Threads that wait, named, until the test ends; each reports its id and niceness.
class NamedThreads {
 public:
  explicit NamedThreads(const std::vector<std::string>& names)
      : started_(static_cast<std::ptrdiff_t>(names.size())) {
    // Sized before the first thread starts: each thread writes its own element, and the vector
    // must not move meanwhile.
    ids_.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      threads_.emplace_back(names[i], [this, i] {
        ids_[i] = static_cast<std::uint32_t>(gettid());
        started_.count_down();
        finish_.wait();
      });
    }
    // Once all threads have counted down, every id is written and visible here.
    started_.wait();
  }
  // Lets the threads finish before the members go; threads_ is declared last and so is destroyed
  // first, while the latches and ids still exist.
  ~NamedThreads() { finish_.count_down(); }
  int nice_of(std::size_t i) const { return getpriority(PRIO_PROCESS, ids_[i]); }

 private:
  std::latch started_;
  std::latch finish_{1};
  std::vector<std::uint32_t> ids_;
  std::vector<rt::NamedThread> threads_;
};

TEST(LowerNamedThreads, MatchesFragmentsWithoutCaseAndKeepsTheNamesAsRead) {
  struct Case {
    std::string name;
    bool lowered;
  };
  const std::vector<Case> cases = {
      {"EncoderQueue", true}, {"ENCODERqueue", true}, {"xEncoderQueuey", true}, {"Encoder Queue", false}};
  std::vector<std::string> names;
  for (const Case& c : cases) {
    names.push_back(c.name);
  }
  NamedThreads threads(names);
  // The test process may itself run at a changed niceness, so each thread is compared with its own
  // earlier value, not with 0.
  std::vector<int> before;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    before.push_back(threads.nice_of(i));
  }
  auto changed = lower_named_threads({"encoderqueue"});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(threads.nice_of(i) > before[i], cases[i].lowered) << cases[i].name;
    EXPECT_EQ(std::ranges::count(changed, cases[i].name), cases[i].lowered ? 1 : 0) << cases[i].name;
  }
  // With no fragments no name can match, so no thread is touched.
  EXPECT_TRUE(lower_named_threads({}).empty());
}

TEST(ListThreadDescriptions, ShowsThisProcesssNamedThreads) {
  NamedThreads threads({"brelk-probe"});
  auto listed = list_thread_descriptions();
  EXPECT_EQ(std::ranges::count(listed, "brelk-probe", &ThreadRecord::name), 1);
}

}  // namespace
}  // namespace brelk::capture
