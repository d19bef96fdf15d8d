#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The network side of one peer connection's statistics: which ICE candidate pair each transport uses
// and the local candidates the pairs start from, each list in the engine's report order.
namespace brelk::mediaroom {

struct TransportEntry {
  std::string selected_candidate_pair_id{};  // empty until ICE has picked a pair
};

struct CandidatePairEntry {
  std::string id{};
  std::string local_candidate_id{};
  // Round trips of the pair's connectivity checks, in seconds; 0 and false where the engine gives none.
  double current_round_trip_seconds = 0;
  double total_round_trip_seconds = 0;
  std::uint64_t responses_received = 0;
  bool nominated = false;
};

struct LocalCandidateEntry {
  std::string id{};
  std::optional<std::string> network_type{};    // "wifi", "ethernet", "loopback", ...
  std::string candidate_type{};                 // "host", "srflx", "prflx" or "relay"
  std::optional<std::string> relay_protocol{};  // of a relay candidate: "udp", "tcp" or "tls"
  std::string protocol{};                       // "udp" or "tcp"
  std::string url{};                            // of a relay candidate: its TURN server
};

struct TransportReport {
  std::vector<TransportEntry> transports{};
  std::vector<CandidatePairEntry> candidate_pairs{};
  std::vector<LocalCandidateEntry> local_candidates{};
};

}  // namespace brelk::mediaroom
