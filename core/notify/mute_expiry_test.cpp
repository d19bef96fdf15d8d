/*
 * Tries the span test on its own with plain numbers, then runs the task on a virtual clock against
 * a host that counts badge redraws and publishes, so the test need not wait in real time.
 */
#include "core/notify/mute_expiry.h"

#include <gtest/gtest.h>

#include "base/runtime/test_support.h"
#include "core/state/test_session_host.h"
#include "platform/matrix/client.h"

namespace brelk::notify {
namespace {

using namespace std::chrono_literals;
using records::kMutedForever;
using records::Rule;

TEST(MutesRanOut, OnlyATimedMuteEndingInTheSpanCounts) {
  struct Case {
    const char* name;
    std::uint64_t muted_until;
    bool ran_out;
  };
  // The span is (1000, 2000].
  const Case cases[] = {
      {"not muted", 0, false},          {"for ever", kMutedForever, false}, {"ended before", 1000, false},
      {"ends in the span", 1500, true}, {"ends right now", 2000, true},     {"still ahead", 2001, false},
  };
  for (const auto& c : cases) {
    const std::map<std::string, Rule> rules{{"!a:x", Rule{.muted_until = c.muted_until}}};
    EXPECT_EQ(mutes_ran_out(rules, 1000, 2000), c.ran_out) << c.name;
  }
}

class MuteExpiryTest : public ::testing::Test {
 protected:
  // The task asks only whether a client is there, so one built on a null argument will do. It has
  // to be set before the task's first wake, or the task returns.
  void sign_in(std::map<std::string, Rule> rules) {
    auto state = brelk_->try_lock();
    (*state)->client = std::make_shared<matrix::Client>(nullptr, "https://hs.invalid");
    (*state)->notify_rules = std::move(rules);
  }
  std::uint64_t now_ms() const { return state::now_ms(clock_.system_now()); }

  boost::asio::io_context io_;
  rt::VirtualClock clock_;
  state::testing::CountingNeighbours host_;
  // Takes `host_` as both shell and publisher and is built from `clock_` too, so it must be
  // declared after them.
  MuteExpiryTask task_{host_, host_, clock_};
  state::Brelk brelk_ = state::make_brelk();
};

TEST_F(MuteExpiryTest, AMuteThatRunsOutRedrawsTheBadgeAndPublishesOnce) {
  sign_in({{"!timed:x", Rule{.muted_until = now_ms() + 20'000}},
           {"!ever:x", Rule{.muted_until = kMutedForever}}});
  auto handle = rt::spawn(io_.get_executor(), task_.run_mute_expiry_task(brelk_), "mute expiry");

  rt::testing::advance_and_run(clock_, io_, 15s);
  EXPECT_EQ(host_.publishes, 0);
  // The mute ends 20 s after sign-in, so the look at 15 s misses it and this one, at 30 s, finds
  // it.
  rt::testing::advance_and_run(clock_, io_, 15s);
  EXPECT_EQ(host_.badges, 1);
  EXPECT_EQ(host_.publishes, 1);
  rt::testing::advance_and_run(clock_, io_, 60s);
  EXPECT_EQ(host_.publishes, 1) << "a mute runs out once";

  // The task notices the missing client only on its next wake, hence one more interval.
  brelk_->try_lock().value()->client.reset();
  rt::testing::advance_and_run(clock_, io_, 15s);
  EXPECT_TRUE(handle.finished()) << "the task ends with the session";
}

}  // namespace
}  // namespace brelk::notify
