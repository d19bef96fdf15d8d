#include "core/voice/call_diagnostics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/voice/call_route.h"

namespace brelk::voice {

namespace {

constexpr auto kRecent = std::chrono::seconds(10);
constexpr auto kKept = std::chrono::seconds(60);
constexpr auto kSpacing = std::chrono::milliseconds(1500);

}  // namespace

std::uint32_t seconds_to_ms(double seconds) {
  const double ms = std::round(seconds * 1000.0);
  if (!(ms > 0)) {
    return 0;
  }
  return ms >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(ms);
}

void take_min_nonzero(std::uint32_t& into, std::uint32_t value) {
  if (value != 0 && (into == 0 || value < into)) {
    into = value;
  }
}

std::vector<NetSample> recent_samples(const std::deque<NetSample>& samples, rt::Clock::TimePoint now) {
  std::vector<NetSample> recent;
  for (const auto& sample : samples) {
    if (sample.at >= now || now - sample.at <= kRecent) {
      recent.push_back(sample);
    }
  }
  return recent;
}

std::uint32_t median_nonzero(std::vector<std::uint32_t> values) {
  std::erase(values, 0U);
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) {
    return values[middle];
  }
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(values[middle - 1]) + values[middle]) / 2);
}

state::CallStats condense_call_stats(const std::vector<mediaroom::TrackStats>& stats,
                                     const std::vector<mediaroom::TransportReport>& transports,
                                     std::deque<NetSample>& history, rt::Clock::TimePoint now) {
  state::CallStats out;
  double jitter_max = 0;
  double loss_max = 0;
  std::uint32_t remote_rtt = 0;
  for (const auto& entry : stats) {
    if (entry.outbound) {
      out.bytes_sent += entry.bytes;
      take_min_nonzero(remote_rtt, seconds_to_ms(entry.round_trip_seconds));
    } else {
      out.bytes_received += entry.bytes;
    }
    if (entry.kind != mediaroom::TrackKind::audio) {
      continue;
    }
    const std::string direction = entry.outbound ? "send" : "receive";
    const auto codec = std::find_if(out.audio_codecs.begin(), out.audio_codecs.end(), [&](const auto& known) {
      return known.mime == entry.mime_type && known.direction == direction;
    });
    if (!entry.mime_type.empty() && codec == out.audio_codecs.end()) {
      out.audio_codecs.push_back(
          {.direction = direction,
           .mime = entry.mime_type,
           .clock_rate = entry.clock_rate,
           .channels = entry.channels,
           .fmtp = entry.fmtp,
           .target_bitrate =
               entry.outbound ? std::optional(static_cast<double>(entry.target_bitrate)) : std::nullopt});
    }
    if (!entry.outbound && entry.packets > 0) {
      out.audio_playout.decoded_samples += entry.samples_received;
      out.audio_playout.concealed_samples += entry.concealed_samples;
      out.audio_playout.silent_concealed_samples += entry.silent_concealed_samples;
      out.audio_playout.packets_received += entry.packets;
      const auto lost = static_cast<std::uint64_t>(std::max<std::int64_t>(entry.packets_lost, 0));
      out.audio_playout.packets_lost += lost;
      out.audio_playout.discarded_packets += entry.packets_discarded;
      out.audio_playout.removed_samples += entry.removed_samples;
      out.audio_playout.inserted_samples += entry.inserted_samples;
      if (!std::isnan(entry.jitter_seconds)) {
        jitter_max = std::max(jitter_max, entry.jitter_seconds);
      }
      loss_max = std::max(loss_max, static_cast<double>(lost) / static_cast<double>(entry.packets + lost));
    }
  }
  const CallRoute route = call_route(transports);
  out.route = route.route;
  out.relay_proto = route.relay_proto;
  out.relay_host = route.relay_host;
  out.network = route.network;
  // The round trip of the candidate pair in use is measured now; the remote end's reports lag behind.
  const std::uint32_t rtt_now = route.pair_rtt_ms != 0 ? route.pair_rtt_ms : remote_rtt;
  const float loss_sample = static_cast<float>(loss_max) * 100.0F;
  const auto jitter_sample = static_cast<float>(jitter_max * 1000.0);
  if (rtt_now != 0 && (history.empty() || now - history.back().at >= kSpacing)) {
    history.push_back({now, rtt_now, loss_sample, jitter_sample});
  }
  while (!history.empty() && now - history.front().at > kKept) {
    history.pop_front();
  }
  out.rtt_now_ms = rtt_now;
  const auto recent = recent_samples(history, now);
  if (recent.empty()) {
    out.rtt_ms = rtt_now;
    out.loss_pct = loss_sample;
    out.jitter_ms = jitter_sample;
  } else {
    std::vector<std::uint32_t> rtts;
    float loss = 0;
    float jitter = 0;
    for (const auto& sample : recent) {
      rtts.push_back(sample.rtt_ms);
      loss += sample.loss_pct;
      jitter += sample.jitter_ms;
    }
    out.rtt_ms = median_nonzero(std::move(rtts));
    out.loss_pct = loss / static_cast<float>(recent.size());
    out.jitter_ms = jitter / static_cast<float>(recent.size());
  }
  for (const auto& sample : history) {
    out.history.push_back(sample.rtt_ms);
  }
  return out;
}

NetReport net_report(const state::CallStats& stats, const std::string& sfu_url) {
  return NetReport{.ping = stats.rtt_ms,
                   .now = stats.rtt_now_ms,
                   .loss = one_decimal(stats.loss_pct),
                   .jitter = one_decimal(stats.jitter_ms),
                   .route = stats.route,
                   .relay_proto = stats.relay_proto,
                   .relay_host = stats.relay_host,
                   .network = stats.network,
                   .history = stats.history,
                   .sfu = sfu_url};
}

}  // namespace brelk::voice
