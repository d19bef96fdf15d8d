/*
 * Turns the voice session's figures into a JSON object with a fixed key order, and gives that
 * object out only for the call now running. `current_call_stats` checks that the stored figures
 * belong to that call before it converts them.
 */
#include "core/settings/call_stats_json.h"

#include <cmath>

namespace brelk::settings {
namespace {

using nlohmann::ordered_json;

// The key stays in the record with a null, so an absent value does not change the set of keys.
ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : nullptr;
}

// NaN and infinity have no JSON number and would be written as null; 0 keeps the field numeric.
ordered_json finite_or_zero(float value) {
  return std::isfinite(value) ? value : 0.0F;
}

}  // namespace

ordered_json call_stats_json(const state::CallStats& stats) {
  ordered_json codecs = ordered_json::array();
  for (const auto& codec : stats.audio_codecs) {
    codecs.push_back(
        {{"direction", codec.direction},
         {"mime", codec.mime},
         {"clock_rate", codec.clock_rate},
         {"channels", codec.channels},
         {"fmtp", codec.fmtp},
         {"target_bitrate", codec.target_bitrate ? ordered_json(*codec.target_bitrate) : nullptr}});
  }
  const auto& playout = stats.audio_playout;
  // `ordered_json` keeps the keys as listed here, so moving a line changes the record's order.
  return ordered_json{{"audio_codecs", std::move(codecs)},
                      {"audio_playout",
                       {{"decoded_samples", playout.decoded_samples},
                        {"concealed_samples", playout.concealed_samples},
                        {"silent_concealed_samples", playout.silent_concealed_samples},
                        {"packets_received", playout.packets_received},
                        {"packets_lost", playout.packets_lost},
                        {"inserted_samples", playout.inserted_samples},
                        {"removed_samples", playout.removed_samples},
                        {"discarded_packets", playout.discarded_packets}}},
                      {"bytes_sent", stats.bytes_sent},
                      {"bytes_received", stats.bytes_received},
                      {"rtt_ms", stats.rtt_ms},
                      {"rtt_now_ms", stats.rtt_now_ms},
                      {"loss_pct", finite_or_zero(stats.loss_pct)},
                      {"jitter_ms", finite_or_zero(stats.jitter_ms)},
                      {"route", stats.route},
                      {"relay_proto", text_or_null(stats.relay_proto)},
                      {"relay_host", text_or_null(stats.relay_host)},
                      {"network", text_or_null(stats.network)},
                      {"history", stats.history}};
}

std::optional<ordered_json> current_call_stats(const state::AppState& state) {
  // The null check must stand: without it an empty `voice` would equal an expired `call_stats_of`,
  // and the figures of an ended call would pass. When a new call replaces the old one, the two
  // differ until `call_stats_of` names the new call.
  if (!state.voice || state.call_stats_of.lock() != state.voice) {
    return std::nullopt;
  }
  return call_stats_json(state.call_stats);
}

}  // namespace brelk::settings
