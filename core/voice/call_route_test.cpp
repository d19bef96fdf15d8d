/*
 * Feeds hand-made transport reports to call_route and compares the route, relay details, network
 * and round trip it returns. Small builders make a report with one transport, one selected pair
 * and one local candidate, so each table row states only what matters to it. The last test goes
 * through condense_call_stats, to see that the same figures reach the call's statistics and that
 * the pair's round trip takes the place of the track's.
 */
#include "core/voice/call_route.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/voice/call_diagnostics.h"

namespace brelk::voice {
namespace {

using mediaroom::CandidatePairEntry;
using mediaroom::LocalCandidateEntry;
using mediaroom::TransportReport;

// One transport whose selected pair starts from `candidate`.
TransportReport over(LocalCandidateEntry candidate, CandidatePairEntry pair = {}) {
  // The ids are overwritten so that transport, pair and candidate link up; the other figures of a
  // given pair are kept. The candidate's id is copied here, before the candidate is moved into the
  // report.
  pair.id = "pair";
  pair.local_candidate_id = candidate.id;
  return {.transports = {{.selected_candidate_pair_id = "pair"}},
          .candidate_pairs = {pair},
          .local_candidates = {std::move(candidate)}};
}

LocalCandidateEntry host(std::string protocol, std::optional<std::string> network = std::nullopt) {
  return {.id = "local",
          .network_type = std::move(network),
          .candidate_type = "host",
          .protocol = std::move(protocol)};
}

// The candidate's own protocol is fixed to "udp", so a "tcp" or "tls" in the result can only come
// from the relay protocol.
LocalCandidateEntry relay(std::optional<std::string> relay_protocol, std::string url) {
  return {.id = "local",
          .candidate_type = "relay",
          .relay_protocol = std::move(relay_protocol),
          .protocol = "udp",
          .url = std::move(url)};
}

TEST(CallRoute, ReadsTheRouteOfTheSelectedPairs) {
  struct Case {
    std::string name;
    std::vector<TransportReport> reports;
    std::string route;
    std::optional<std::string> relay_proto{};
    std::optional<std::string> relay_host{};
    std::optional<std::string> network{};
  };
  // An empty selected id stands for a transport that has not settled on a pair, although a pair
  // and a candidate are there.
  TransportReport unselected = over(host("udp"));
  unselected.transports[0].selected_candidate_pair_id.clear();
  // The candidate is TCP, but the pair names another id. The lookup fails, the TCP candidate is
  // not consulted, and the route falls back to "udp".
  TransportReport unknown_local = over(host("tcp"));
  unknown_local.candidate_pairs[0].local_candidate_id = "elsewhere";
  // Rows with several reports check how findings combine. Relay details come from the last relay,
  // a relay outranks TCP in another report, and the network is the first one that is neither empty
  // nor "unknown": of "unknown", "", "loopback" and "wifi" that is "loopback".
  const Case cases[] = {
      {"no transports", {}, ""},
      {"no pair selected yet", {unselected}, ""},
      {"a selected pair but no candidates", {{.transports = {{.selected_candidate_pair_id = "pair"}}}}, ""},
      {"host over udp", {over(host("udp"))}, "udp"},
      {"host over tcp", {over(host("TCP"))}, "tcp"},
      {"the local candidate missing while others exist", {unknown_local}, "udp"},
      {"through a TURN relay over TLS",
       {over(relay("tls", "turns:[2001:db8::5]:5349?transport=tcp"))},
       "relay",
       "tls",
       "2001:db8::5"},
      {"a relay without protocol or host", {over(relay(std::nullopt, "turn:"))}, "relay"},
      {"a later relay overwrites",
       {over(relay("udp", "turn:192.0.2.1:3478")), over(relay("tcp", "turn:192.0.2.2"))},
       "relay",
       "tcp",
       "192.0.2.2"},
      {"relay wins over tcp",
       {over(host("tcp")), over(relay("udp", "turn:192.0.2.1"))},
       "relay",
       "udp",
       "192.0.2.1"},
      {"the network of the first pair that names one",
       {over(host("udp", "unknown")), over(host("udp", "")), over(host("udp", "loopback")),
        over(host("udp", "wifi"))},
       "udp",
       std::nullopt,
       std::nullopt,
       "loopback"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the same expectations.
    SCOPED_TRACE(c.name);
    const CallRoute route = call_route(c.reports);
    EXPECT_EQ(route.route, c.route);
    EXPECT_EQ(route.relay_proto, c.relay_proto);
    EXPECT_EQ(route.relay_host, c.relay_host);
    EXPECT_EQ(route.network, c.network);
  }
}

TEST(CallRoute, TakesTheRoundTripOfTheSelectedPairThenTheNominatedThenAny) {
  struct Case {
    std::string name;
    std::vector<CandidatePairEntry> pairs;
    std::uint32_t rtt_ms;
  };
  // The transport selects the id "pair" in every row, so the other ids are there only for the
  // fallbacks. The mean row computes 0.2 s / 4 = 50 ms. In the nominated row 90 wins over the
  // smaller 10, because a nominated pair ranks above an ordinary one; without a nomination the
  // smallest, 20, is taken.
  const Case cases[] = {
      {"the current round trip", {{.id = "pair", .current_round_trip_seconds = 0.0304}}, 30},
      {"the mean of the responses",
       {{.id = "pair", .total_round_trip_seconds = 0.2, .responses_received = 4}},
       50},
      {"no responses", {{.id = "pair", .total_round_trip_seconds = 0.2}}, 0},
      {"the nominated one when the selected has none",
       {{.id = "pair"},
        {.id = "b", .current_round_trip_seconds = 0.090, .nominated = true},
        {.id = "c", .current_round_trip_seconds = 0.010}},
       90},
      {"any pair when none nominated has one",
       {{.id = "pair"},
        {.id = "b", .current_round_trip_seconds = 0.040},
        {.id = "c", .current_round_trip_seconds = 0.020}},
       20},
      {"the selected one first",
       {{.id = "pair", .current_round_trip_seconds = 0.070},
        {.id = "b", .current_round_trip_seconds = 0.010, .nominated = true}},
       70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No local candidates are given: the round trip does not depend on them, only the route does.
    const TransportReport report{.transports = {{.selected_candidate_pair_id = "pair"}},
                                 .candidate_pairs = c.pairs};
    EXPECT_EQ(call_route({report}).pair_rtt_ms, c.rtt_ms);
  }
}

TEST(CallRoute, TheCallsFiguresCarryTheRouteAndThePairsRoundTrip) {
  const std::vector<mediaroom::TrackStats> tracks = {{.track_sid = "mine",
                                                      .outbound = true,
                                                      .bytes = 1000,
                                                      .round_trip_seconds = 0.0304,
                                                      .mime_type = "audio/opus"}};
  std::deque<NetSample> history;
  const auto now = rt::Clock::TimePoint(std::chrono::seconds(1000));
  // Without transport reports the round trip comes from the track, 0.0304 s as 30 ms, and the
  // route stays empty.
  const auto remote_only = condense_call_stats(tracks, {}, history, now);
  EXPECT_EQ(remote_only.rtt_now_ms, 30u);
  EXPECT_EQ(remote_only.route, "");
  EXPECT_EQ(remote_only.network, std::nullopt);

  // Now the selected pair measures 12 ms, which goes ahead of the track's unchanged 30 ms. The
  // same deque is passed again two seconds later, so the history holds both samples in order.
  const auto stats = condense_call_stats(
      tracks,
      {over(relay("tcp", "turn:198.51.100.7:443?transport=tcp"), {.current_round_trip_seconds = 0.012})},
      history, now + std::chrono::seconds(2));
  EXPECT_EQ(stats.rtt_now_ms, 12u);
  EXPECT_EQ(stats.route, "relay");
  EXPECT_EQ(stats.relay_proto, "tcp");
  EXPECT_EQ(stats.relay_host, "198.51.100.7");
  EXPECT_EQ(stats.history, (std::vector<std::uint32_t>{30, 12}));
}

}  // namespace
}  // namespace brelk::voice
