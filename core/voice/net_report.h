#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/records/record.h"
#include "core/state/call_stats.h"

namespace brelk::voice {

// The figures `brelk_net` shows: the record's round trips, loss, jitter, route and history, with the
// media server; floats rounded to one decimal, null when not finite.
struct NetReport {
  std::uint32_t ping = 0;
  std::uint32_t now = 0;
  std::optional<double> loss{};
  std::optional<double> jitter{};
  std::string route{};
  std::optional<std::string> relay_proto{};
  std::optional<std::string> relay_host{};
  std::optional<std::string> network{};
  std::vector<std::uint32_t> history{};
  std::string sfu{};

  static constexpr std::string_view record_name = "NetReport";
  static constexpr auto fields() {
    using N = NetReport;
    return std::tuple{records::required("ping", &N::ping),
                      records::required("now", &N::now),
                      records::optional("loss", &N::loss),
                      records::optional("jitter", &N::jitter),
                      records::required("route", &N::route),
                      records::optional("relayProto", &N::relay_proto),
                      records::optional("relayHost", &N::relay_host),
                      records::optional("network", &N::network),
                      records::required("history", &N::history),
                      records::required("sfu", &N::sfu)};
  }
};
NetReport net_report(const state::CallStats& stats, const std::string& sfu_url);

}  // namespace brelk::voice
