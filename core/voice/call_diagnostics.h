#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime/clock.h"
#include "core/state/call_stats.h"
#include "core/voice/net_report.h"
#include "platform/mediaroom/media_room.h"
#include "platform/mediaroom/transport_stats.h"

// The call's statistics condensed for the user: round trip, loss and jitter with a minute of history.
namespace brelk::voice {

struct NetSample {
  rt::Clock::TimePoint at{};
  std::uint32_t rtt_ms = 0;
  float loss_pct = 0;
  float jitter_ms = 0;
};

// Seconds as whole milliseconds: rounded half away from zero, clamped to what 32 bits hold.
std::uint32_t seconds_to_ms(double seconds);

// Keeps the smallest nonzero value in `into` (which starts at 0); a 0 changes nothing.
void take_min_nonzero(std::uint32_t& into, std::uint32_t value);

// The samples at most 10 s old, in queue order; one from the future counts as new.
std::vector<NetSample> recent_samples(const std::deque<NetSample>& samples, rt::Clock::TimePoint now);

// The median of the values that are not 0 (the mean of the middle two, rounded down); 0 when none.
std::uint32_t median_nonzero(std::vector<std::uint32_t> values);

// One collection: the room's statistics and those of its transports (the publishing one's first) into a
// record, adding a sample to `history` (at most one every 1.5 s, the last 60 s kept).
state::CallStats condense_call_stats(const std::vector<mediaroom::TrackStats>& stats,
                                     const std::vector<mediaroom::TransportReport>& transports,
                                     std::deque<NetSample>& history, rt::Clock::TimePoint now);

using state::one_decimal;

}  // namespace brelk::voice
