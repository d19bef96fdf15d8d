#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/mediaroom/transport_stats.h"

namespace brelk::voice {

// What the call's transports say of the ICE candidate pairs they use: the pairs' round trip and the
// route through the network.
struct CallRoute {
  // Of the selected pairs, else of the nominated ones, else of any pair (ms, smallest nonzero); 0 when
  // no pair measured one.
  std::uint32_t pair_rtt_ms = 0;
  std::string route{};  // "udp", "tcp" or "relay"; empty until a pair is selected
  std::optional<std::string> relay_proto{};
  std::optional<std::string> relay_host{};
  std::optional<std::string> network{};
};

// Reads the reports in order, the publishing transport's first. A report's ids name entries of that
// report only.
CallRoute call_route(const std::vector<mediaroom::TransportReport>& reports);

}  // namespace brelk::voice
