#include "core/voice/call_diagnostics.h"

#include <gtest/gtest.h>

namespace brelk::voice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const rt::Clock::TimePoint kNow = rt::Clock::TimePoint(1000s);

TEST(MedianNonzero, LeavesZerosOutAndRoundsDown) {
  EXPECT_EQ(median_nonzero({40, 10, 30, 20}), 25u);
  EXPECT_EQ(median_nonzero({40, 10, 30}), 30u);
  EXPECT_EQ(median_nonzero({0, 0, 7}), 7u);
  EXPECT_EQ(median_nonzero({0}), 0u);
  EXPECT_EQ(median_nonzero({1, 2}), 1u);
}

TEST(RecentSamples, KeepsTenSecondsAndTheFuture) {
  const std::deque<NetSample> samples = {{kNow - 12s, 1}, {kNow - 10s, 2}, {kNow - 3s, 3}, {kNow + 1s, 4}};
  std::vector<std::uint32_t> kept;
  for (const auto& sample : recent_samples(samples, kNow)) {
    kept.push_back(sample.rtt_ms);
  }
  EXPECT_EQ(kept, (std::vector<std::uint32_t>{2, 3, 4}));
}

std::vector<mediaroom::TrackStats> report(double rtt_seconds) {
  return {{.track_sid = "mine",
           .outbound = true,
           .bytes = 1000,
           .round_trip_seconds = rtt_seconds,
           .mime_type = "audio/opus"},
          {.track_sid = "theirs",
           .outbound = false,
           .packets = 90,
           .bytes = 500,
           .packets_lost = 10,
           .jitter_seconds = 0.012,
           .mime_type = "audio/opus"}};
}

TEST(CondenseCallStats, SamplesAtMostEveryOneAndAHalfSecondsForAMinute) {
  std::deque<NetSample> history;
  auto first = condense_call_stats(report(0.0304), {}, history, kNow);
  EXPECT_EQ(first.rtt_now_ms, 30u);
  EXPECT_EQ(first.rtt_ms, 30u);
  EXPECT_FLOAT_EQ(first.loss_pct, 10.0F);
  EXPECT_FLOAT_EQ(first.jitter_ms, 12.0F);
  EXPECT_EQ(first.bytes_sent, 1000u);
  EXPECT_EQ(first.bytes_received, 500u);
  EXPECT_EQ(first.audio_playout.packets_received, 90u);
  EXPECT_EQ(first.audio_codecs.size(), 2u);
  // Half a second later: no second sample.
  EXPECT_EQ(condense_call_stats(report(0.050), {}, history, kNow + 500ms).history.size(), 1u);
  condense_call_stats(report(0.050), {}, history, kNow + 2s);
  // No round trip known: nothing is added.
  condense_call_stats(report(0), {}, history, kNow + 4s);
  EXPECT_EQ(history.size(), 2u);
  const auto later = condense_call_stats(report(0.010), {}, history, kNow + 60s);
  // The first sample is exactly 60 s old and stays; the second is older than 10 s.
  EXPECT_EQ(later.history, (std::vector<std::uint32_t>{30, 50, 10}));
  EXPECT_EQ(later.rtt_ms, 10u);
  EXPECT_EQ(condense_call_stats(report(0.010), {}, history, kNow + 60s + 1ms).history.front(), 50u);
}

TEST(CondenseCallStats, SumsThePlayoutOfTheAudioThatArrived) {
  auto tracks = report(0.030);
  tracks[1].samples_received = 48000;
  tracks[1].concealed_samples = 960;
  tracks.push_back(
      {.track_sid = "silent", .outbound = false, .mime_type = "audio/opus", .samples_received = 7});
  tracks.push_back({.track_sid = "camera",
                    .kind = mediaroom::TrackKind::video,
                    .outbound = false,
                    .packets = 5,
                    .mime_type = "video/VP8",
                    .samples_received = 9});
  std::deque<NetSample> history;
  const auto playout = condense_call_stats(tracks, {}, history, kNow).audio_playout;
  EXPECT_EQ(playout.decoded_samples, 48000u);  // not the stream without packets, nor the video
  EXPECT_EQ(playout.concealed_samples, 960u);
  EXPECT_EQ(playout.silent_concealed_samples, 0u);
  EXPECT_EQ(playout.packets_received, 90u);
}

TEST(CondenseCallStats, DescribesEachCodecAndCountsWhatTheJitterBufferDiscarded) {
  auto tracks = report(0.030);
  tracks[0].clock_rate = 48000;
  tracks[0].channels = 2;
  tracks[0].fmtp = "minptime=10;useinbandfec=1";
  tracks[0].target_bitrate = 64000;
  tracks[1].clock_rate = 48000;
  tracks[1].channels = 2;
  tracks[1].packets_discarded = 3;
  tracks[1].removed_samples = 960;
  std::deque<NetSample> history;
  const auto stats = condense_call_stats(tracks, {}, history, kNow);
  ASSERT_EQ(stats.audio_codecs.size(), 2u);
  const auto& sent = stats.audio_codecs[0];
  EXPECT_EQ(sent.direction, "send");
  EXPECT_EQ(sent.clock_rate, 48000u);
  EXPECT_EQ(sent.channels, 2u);
  EXPECT_EQ(sent.fmtp, "minptime=10;useinbandfec=1");
  EXPECT_EQ(sent.target_bitrate, 64000.0);
  const auto& received = stats.audio_codecs[1];
  EXPECT_EQ(received.direction, "receive");
  EXPECT_EQ(received.clock_rate, 48000u);
  EXPECT_EQ(received.channels, 2u);
  EXPECT_EQ(received.fmtp, "");
  EXPECT_EQ(received.target_bitrate, std::nullopt);
  EXPECT_EQ(stats.audio_playout.discarded_packets, 3u);
  EXPECT_EQ(stats.audio_playout.removed_samples, 960u);
  EXPECT_EQ(stats.audio_playout.packets_lost, 10u);
}

TEST(NetReport, RoundsToOneDecimalInSinglePrecision) {
  state::CallStats stats;
  stats.rtt_ms = 25;
  stats.rtt_now_ms = 31;
  stats.loss_pct = 2.25F;
  stats.jitter_ms = 12.34F;
  stats.history = {20, 30};
  const json report = records::to_value(net_report(stats, "ws://sfu"));
  EXPECT_EQ(report["ping"], 25);
  EXPECT_EQ(report["now"], 31);
  EXPECT_EQ(report["loss"].get<double>(), 2.299999952316284);
  EXPECT_EQ(report["jitter"].get<double>(), 12.300000190734863);
  EXPECT_EQ(report["route"], "");
  EXPECT_TRUE(report["relayProto"].is_null());
  EXPECT_EQ(report["history"], json::array({20, 30}));
  EXPECT_EQ(report["sfu"], "ws://sfu");
  EXPECT_FALSE(one_decimal(std::numeric_limits<float>::infinity()));
}

}  // namespace
}  // namespace brelk::voice
