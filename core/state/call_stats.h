#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brelk::state {

// An audio codec a call's streams use.
struct CallCodec {
  std::string direction;  // "send" or "receive"
  std::string mime;
  std::uint32_t clock_rate = 0;
  std::uint32_t channels = 0;
  std::string fmtp{};
  std::optional<double> target_bitrate{};
};

// Playout counters of received audio, summed over the streams that received anything.
struct CallPlayout {
  std::uint64_t decoded_samples = 0;
  std::uint64_t concealed_samples = 0;
  std::uint64_t silent_concealed_samples = 0;
  std::uint64_t packets_received = 0;
  std::uint64_t packets_lost = 0;
  std::uint64_t inserted_samples = 0;
  std::uint64_t removed_samples = 0;
  std::uint64_t discarded_packets = 0;
};

// The condensed statistics of the current call.
struct CallStats {
  std::vector<CallCodec> audio_codecs{};
  CallPlayout audio_playout{};
  std::uint64_t bytes_sent = 0;
  std::uint64_t bytes_received = 0;
  std::uint32_t rtt_ms = 0;  // median of the last 10 s
  std::uint32_t rtt_now_ms = 0;
  float loss_pct = 0;   // mean of the last 10 s
  float jitter_ms = 0;  // mean of the last 10 s
  std::string route{};  // "udp", "tcp", "relay"; empty when unknown
  std::optional<std::string> relay_proto{};
  std::optional<std::string> relay_host{};
  std::optional<std::string> network{};
  std::vector<std::uint32_t> history{};  // round trips of the last 60 s, oldest first
};

}  // namespace brelk::state
