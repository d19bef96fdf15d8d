/*
 * Condenses the transport reports of a call into one round trip and one route. Each report is
 * indexed by id first, then every transport's selected pair is followed to its local candidate,
 * which tells relay, TCP or UDP and the network. Findings gather across all reports, and the final
 * choice is made once the last one is read.
 */
#include "core/voice/call_route.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "core/voice/call_diagnostics.h"
#include "core/voice/ice_server_host.h"

namespace brelk::voice {

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// Prefers the current round trip and falls back to the mean over the responses: 0.2 s over 4
// responses gives 50 ms. The count is checked first so the division has a nonzero divisor; 0 means
// nothing was measured.
std::uint32_t pair_rtt(const mediaroom::CandidatePairEntry& pair) {
  if (pair.current_round_trip_seconds > 0) {
    return seconds_to_ms(pair.current_round_trip_seconds);
  }
  if (pair.responses_received != 0 && pair.total_round_trip_seconds > 0) {
    return seconds_to_ms(pair.total_round_trip_seconds / static_cast<double>(pair.responses_received));
  }
  return 0;
}

// Gives the lower-case spelling whatever the case of the input, so "TLS" becomes "tls"; an
// unlisted protocol counts as none.
std::optional<std::string> relay_protocol(const std::optional<std::string>& given) {
  if (!given) {
    return std::nullopt;
  }
  for (const char* known : {"udp", "tcp", "tls"}) {
    if (ascii_iequals(*given, known)) {
      return known;
    }
  }
  return std::nullopt;
}

}  // namespace

CallRoute call_route(const std::vector<mediaroom::TransportReport>& reports) {
  CallRoute out;
  std::uint32_t selected_rtt = 0;
  std::uint32_t nominated_rtt = 0;
  std::uint32_t any_rtt = 0;
  bool any_selected = false;
  bool any_candidate = false;
  bool relayed = false;
  bool tcp = false;
  for (const auto& report : reports) {
    // Built anew for each report, because equal ids in two reports mean different entries. The
    // pointers refer into `reports`, which outlives them.
    std::map<std::string, const mediaroom::CandidatePairEntry*> pairs;
    for (const auto& pair : report.candidate_pairs) {
      const std::uint32_t rtt = pair_rtt(pair);
      if (pair.nominated) {
        take_min_nonzero(nominated_rtt, rtt);
      }
      take_min_nonzero(any_rtt, rtt);
      pairs[pair.id] = &pair;
    }
    std::map<std::string, const mediaroom::LocalCandidateEntry*> candidates;
    for (const auto& candidate : report.local_candidates) {
      candidates[candidate.id] = &candidate;
    }
    any_candidate = any_candidate || !candidates.empty();
    for (const auto& transport : report.transports) {
      if (transport.selected_candidate_pair_id.empty()) {
        continue;
      }
      // Set before the lookup, so a selected id that matches no pair still counts as a selection.
      any_selected = true;
      const auto pair = pairs.find(transport.selected_candidate_pair_id);
      if (pair == pairs.end()) {
        continue;
      }
      take_min_nonzero(selected_rtt, pair_rtt(*pair->second));
      const auto found = candidates.find(pair->second->local_candidate_id);
      if (found == candidates.end()) {
        continue;
      }
      const auto& candidate = *found->second;
      // The first usable name stays; empty and "unknown" ones are passed over so that a later pair
      // can still supply it.
      if (!out.network && candidate.network_type && !candidate.network_type->empty() &&
          *candidate.network_type != "unknown") {
        out.network = candidate.network_type;
      }
      if (candidate.candidate_type == "relay") {
        // A later relay replaces both values, even with none, so protocol and host come from the
        // same candidate.
        out.relay_proto = relay_protocol(candidate.relay_protocol);
        out.relay_host = server_host_of_url(candidate.url);
        relayed = true;
      } else if (ascii_iequals(candidate.protocol, "tcp")) {
        tcp = true;
      }
    }
  }
  out.pair_rtt_ms = selected_rtt != 0 ? selected_rtt : nominated_rtt != 0 ? nominated_rtt : any_rtt;
  // With a selection and some candidate known, but no relay or TCP seen, the answer is "udp", also
  // when the selected pair's own candidate is missing.
  if (any_selected && any_candidate) {
    out.route = relayed ? "relay" : tcp ? "tcp" : "udp";
  }
  return out;
}

}  // namespace brelk::voice
