#include "core/settings/current_call.h"

#include <gtest/gtest.h>

namespace brelk::settings {
namespace {

TEST(CurrentCall, OnlyTheRunningCallsCollectedFigures) {
  auto state = state::new_app_state();
  state->call_stats.bytes_sent = 10;
  EXPECT_FALSE(current_call_stats(*state));  // no call
  auto call = std::make_shared<state::VoiceSessionHandle>();
  state->voice = call;
  EXPECT_FALSE(current_call_stats(*state));  // a call whose figures were not collected yet
  state->call_stats_of = call;
  auto figures = current_call_stats(*state);
  ASSERT_TRUE(figures);
  EXPECT_EQ(figures->bytes_sent, 10u);
  EXPECT_FALSE(figures->relay_host);
  state->voice = std::make_shared<state::VoiceSessionHandle>();  // another call, not collected yet
  EXPECT_FALSE(current_call_stats(*state));
}

}  // namespace
}  // namespace brelk::settings
