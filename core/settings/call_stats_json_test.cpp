/*
 * Checks the key order and the replaced values of the JSON record, then that figures are given out
 * only once they belong to the running call.
 */
#include "core/settings/call_stats_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace brelk::settings {
namespace {

TEST(CallStatsJson, KeysInTheirOrderAndOnlyTheRunningCallsFigures) {
  state::CallStats stats;
  stats.audio_codecs = {{.direction = "send", .mime = "audio/opus", .clock_rate = 48000, .channels = 2}};
  stats.bytes_sent = 10;
  // NaN has to come out as 0.0, and the codec's unset bitrate as null.
  stats.loss_pct = std::numeric_limits<float>::quiet_NaN();
  stats.history = {20, 30};
  const auto record = call_stats_json(stats);
  std::vector<std::string> keys;
  // `items()` walks the keys in stored order, so comparing the vectors checks order as well as
  // presence.
  for (const auto& [key, value] : record.items()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"audio_codecs", "audio_playout", "bytes_sent", "bytes_received",
                                            "rtt_ms", "rtt_now_ms", "loss_pct", "jitter_ms", "route",
                                            "relay_proto", "relay_host", "network", "history"}));
  EXPECT_EQ(record["loss_pct"], 0.0);
  EXPECT_TRUE(record["audio_codecs"][0]["target_bitrate"].is_null());

  auto state = state::new_app_state();
  state->call_stats = stats;
  EXPECT_FALSE(current_call_stats(*state));  // no call
  auto call = std::make_shared<state::VoiceSessionHandle>();
  state->voice = call;
  EXPECT_FALSE(current_call_stats(*state));  // a call whose figures were not collected yet
  // Naming the owner is the one change that makes the figures count.
  state->call_stats_of = call;
  ASSERT_TRUE(current_call_stats(*state));
  EXPECT_EQ((*current_call_stats(*state))["bytes_sent"], 10);
}

}  // namespace
}  // namespace brelk::settings
