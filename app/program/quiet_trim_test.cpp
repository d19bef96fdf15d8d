/*
 * Drives the trim on a virtual clock and a hand-run io_context, so that seconds pass without real
 * waiting and given_back_ counts the trims. The tests note work, directly or through the update
 * sink, then advance the clock and compare the count.
 */
#include "app/program/quiet_trim.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"

namespace brelk::app {
namespace {

using namespace std::chrono_literals;
using rt::testing::advance_and_run;

class QuietTrimTest : public ::testing::Test {
 protected:
  // The executor's context and the clock stand before trim_, which uses both: they are built first
  // and destroyed last.
  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  int given_back_ = 0;
  QuietTrim trim_{io_.get_executor(), clock_, [this] { ++given_back_; }, 5s};
};

TEST_F(QuietTrimTest, MemoryIsGivenBackOnceTheQuietAfterTheLastWorkHasPassed) {
  struct Case {
    std::vector<rt::Clock::Duration> work_gaps;  // time between successive notes of work
    rt::Clock::Duration after_last;              // time let pass after the last note
    int given_back;
  };
  // In the burst cases the notes fall 0, 3, 6 and 9 s after the start, so the deadline ends at 14
  // s: 4 s after the last note is 13 s and too early, 5 s reaches it exactly, which is enough.
  const Case cases[] = {
      {{0s}, 4900ms, 0},
      {{0s}, 5s, 1},
      {{0s, 3s, 3s, 3s}, 4s, 0},  // a burst keeps pushing the trim back
      {{0s, 3s, 3s, 3s}, 5s, 1},  // and it comes once, not once per note
  };
  for (const auto& [gaps, after_last, expected] : cases) {
    // Also drops the trim that a case expecting 0 still gets during its closing 10 s.
    given_back_ = 0;
    for (auto gap : gaps) {
      advance_and_run(clock_, io_, gap);
      trim_.note_work();
    }
    advance_and_run(clock_, io_, after_last);
    EXPECT_EQ(given_back_, expected) << gaps.size() << " notes, then " << after_last.count();
    advance_and_run(clock_, io_, 10s);  // the next case starts quiet
  }
}

TEST_F(QuietTrimTest, WorkAfterATrimBringsAnotherAndQuietBringsNone) {
  trim_.note_work();
  advance_and_run(clock_, io_, 6s);
  ASSERT_EQ(given_back_, 1);
  advance_and_run(clock_, io_, 60s);
  EXPECT_EQ(given_back_, 1) << "nothing is given back while nothing happens";
  // The waiter ends after its trim instead of sleeping on, so the next note has to start a new
  // one.
  EXPECT_EQ(clock_.sleepers(), 0U) << "and nothing waits at rest";

  trim_.note_work();
  advance_and_run(clock_, io_, 6s);
  EXPECT_EQ(given_back_, 2);
}

class RecordingSink final : public snapshot::UpdateSink {
 public:
  void emit_update(std::shared_ptr<const std::string> record) override { records.push_back(*record); }
  rt::Task<bool> has_main_window() override { co_return true; }
  std::vector<std::string> records;
};

TEST_F(QuietTrimTest, UpdatesReachTheWindowsAndCountAsWork) {
  RecordingSink windows;
  TrimAfterUpdates sink(windows, trim_);
  const std::string record = R"({"rooms":500})";
  sink.emit_update(std::make_shared<const std::string>(record));
  ASSERT_EQ(windows.records.size(), 1U);
  EXPECT_EQ(windows.records.front(), record);
  EXPECT_EQ(rt::testing::run_to_end(io_, sink.has_main_window()), std::optional(true));
  advance_and_run(clock_, io_, 5s);
  EXPECT_EQ(given_back_, 1);
}

}  // namespace
}  // namespace brelk::app
