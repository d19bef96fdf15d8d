/*
 * Defines plain records with default values, each with a compile-time table that ties a JSON key
 * to a member. The generic record code walks that table, so the structs hold no writing code of
 * their own. They nest by value: codecs and playout counters sit inside the call statistics, which
 * sit with resource use and audio counters inside the usage answer, and converting the outermost
 * record converts the rest. Keys are part of the contract with the reader of the JSON and mix two
 * styles, so they can't be derived from the member names.
 */
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/records/audio_status.h"
#include "base/records/record.h"
#include "base/records/settings_args.h"

// Audio, call and usage records written to the page and into diagnostic files, all as JSON values.
namespace brelk::records {

// The result is a JSON string, not a number: mode 0 gives "off" and mode 6 gives "strong". The
// test casts 0 to 6 and expects the names in that order, so enumerators and names must stay
// aligned.
nlohmann::json noise_mode_to_json(NoiseMode mode);

// Counters start at 0 and measured levels start empty, so a fresh record tells "nothing counted",
// written as 0, from "not measured", written as null.
struct VoiceDiagnostics {
  std::uint64_t frames_rx = 0;
  std::uint64_t samples_rx = 0;
  // A NaN stored here is written as null too, just like an empty value, because JSON has no NaN.
  std::optional<double> rms{};
  // Signed, unlike the frame and sample counters, so that a value such as -1 can be stored and
  // written.
  std::int64_t freq_rx = 0;
  std::uint64_t frames_tx = 0;
  std::uint64_t decrypt_errors = 0;
  std::uint64_t missing_key = 0;
  std::uint64_t e2ee_ok_events = 0;
  std::uint64_t remote_participants = 0;
  bool connected = false;
  bool e2ee_enabled = false;
  std::uint64_t video_frames_rx = 0;
  // A fixed pair, not an optional: before any size is known it is written as [0,0], so a reader
  // can index both elements without a null check.
  std::array<std::uint64_t, 2> video_size{};
  std::optional<double> video_luma{};
  std::vector<std::string> speakers{};
  std::uint64_t ptt_presses = 0;
  bool mic_error = false;
  std::uint64_t stream_frames_rx = 0;
  std::optional<double> stream_rms{};
  std::int64_t stream_freq_rx = 0;

  static constexpr std::string_view record_name = "VoiceDiagnostics";
  static constexpr auto fields() {
    using V = VoiceDiagnostics;
    // A member without an entry here is left out of the JSON with no compile error, so a new field
    // needs both. The order sets the keys' order in write_text; to_value sorts them.
    return std::tuple{required("frames_rx", &V::frames_rx),
                      required("samples_rx", &V::samples_rx),
                      optional("rms", &V::rms),
                      required("freq_rx", &V::freq_rx),
                      required("frames_tx", &V::frames_tx),
                      required("decrypt_errors", &V::decrypt_errors),
                      required("missing_key", &V::missing_key),
                      required("e2ee_ok_events", &V::e2ee_ok_events),
                      required("remote_participants", &V::remote_participants),
                      required("connected", &V::connected),
                      required("e2ee_enabled", &V::e2ee_enabled),
                      required("video_frames_rx", &V::video_frames_rx),
                      required("video_size", &V::video_size),
                      optional("video_luma", &V::video_luma),
                      required("speakers", &V::speakers),
                      required("ptt_presses", &V::ptt_presses),
                      required("mic_error", &V::mic_error),
                      required("stream_frames_rx", &V::stream_frames_rx),
                      optional("stream_rms", &V::stream_rms),
                      required("stream_freq_rx", &V::stream_freq_rx)};
  }
};

// An aggregate that is also filled by position, as in the tests, so moving a member changes what
// such initialisers mean.
struct CallCodec {
  std::string direction{};  // send, receive
  std::string mime{};
  std::uint32_t clock_rate = 0;
  std::uint32_t channels = 0;
  std::string fmtp{};
  // Empty when there is no figure. The key is still written, with null, which differs from a
  // target of 0.
  std::optional<double> target_bitrate{};

  static constexpr std::string_view record_name = "CallCodec";
  static constexpr auto fields() {
    return std::tuple{required("direction", &CallCodec::direction),
                      required("mime", &CallCodec::mime),
                      required("clock_rate", &CallCodec::clock_rate),
                      required("channels", &CallCodec::channels),
                      required("fmtp", &CallCodec::fmtp),
                      optional("target_bitrate", &CallCodec::target_bitrate)};
  }
};

struct CallPlayout {
  std::uint64_t decoded_samples = 0;
  std::uint64_t concealed_samples = 0;
  std::uint64_t silent_concealed_samples = 0;
  std::uint64_t packets_received = 0;
  std::uint64_t packets_lost = 0;
  std::uint64_t inserted_samples = 0;
  std::uint64_t removed_samples = 0;
  std::uint64_t discarded_packets = 0;

  static constexpr std::string_view record_name = "CallPlayout";
  static constexpr auto fields() {
    using P = CallPlayout;
    return std::tuple{required("decoded_samples", &P::decoded_samples),
                      required("concealed_samples", &P::concealed_samples),
                      required("silent_concealed_samples", &P::silent_concealed_samples),
                      required("packets_received", &P::packets_received),
                      required("packets_lost", &P::packets_lost),
                      required("inserted_samples", &P::inserted_samples),
                      required("removed_samples", &P::removed_samples),
                      required("discarded_packets", &P::discarded_packets)};
  }
};

// Network statistics of the current call. Loss and jitter are single-precision; NaN means unknown.
struct CallStats {
  std::vector<CallCodec> audio_codecs{};
  // Held by value, so all its keys are present as zeros even when nothing has been played.
  CallPlayout audio_playout{};
  std::uint64_t bytes_sent = 0;
  std::uint64_t bytes_received = 0;
  std::uint32_t rtt_ms = 0;
  std::uint32_t rtt_now_ms = 0;
  // The default 0 reads as a measured zero; whoever fills the record must store NaN to have null
  // written. As a JSON value the float is widened to double, so 0.1f appears as
  // 0.10000000149011612.
  float loss_pct = 0;
  float jitter_ms = 0;
  std::string route{};  // relay, udp, tcp
  // Nothing here ties this or the host to `route`. The code that fills the record has to keep them
  // consistent, setting them for "relay" and leaving them empty otherwise.
  std::optional<std::string> relay_proto{};
  std::optional<std::string> relay_host{};
  std::optional<std::string> network{};
  std::vector<std::uint32_t> history{};

  static constexpr std::string_view record_name = "CallStats";
  static constexpr auto fields() {
    using C = CallStats;
    return std::tuple{required("audio_codecs", &C::audio_codecs),
                      required("audio_playout", &C::audio_playout),
                      required("bytes_sent", &C::bytes_sent),
                      required("bytes_received", &C::bytes_received),
                      required("rtt_ms", &C::rtt_ms),
                      required("rtt_now_ms", &C::rtt_now_ms),
                      required("loss_pct", &C::loss_pct),
                      required("jitter_ms", &C::jitter_ms),
                      required("route", &C::route),
                      optional("relay_proto", &C::relay_proto),
                      optional("relay_host", &C::relay_host),
                      optional("network", &C::network),
                      required("history", &C::history)};
  }
};

// Resource use of the back end and of its descendant (web view) processes; memory in KiB. A value the
// system does not report counts as 0.
struct ResourceUsage {
  std::uint64_t rss_kib = 0;  // resident memory
  std::uint64_t pss_kib = 0;  // proportional share of the memory it maps
  // A running total, so a load needs two readings: a rise of 500 over 1000 ms of real time is half
  // of one processor.
  std::uint64_t cpu_ms = 0;   // user plus system time since it started
  std::uint64_t threads = 0;
  // Compare this with `pss_kib`, not with `rss_kib`, despite the name. Proportional shares can be
  // added up: 100 KiB shared by four processes count 25 in each and 100 in total, where resident
  // sizes would add up to 400.
  std::uint64_t ui_rss_kib = 0;    // the descendants' proportional memory, summed
  std::uint64_t ui_cpu_ms = 0;     // the descendants' processor time, summed
  std::uint64_t ui_processes = 0;  // descendants that could be measured
  std::uint64_t cpus = 1;          // logical processors, at least 1

  static constexpr std::string_view record_name = "ResourceUsage";
  static constexpr auto fields() {
    using R = ResourceUsage;
    // The members share one type, so swapping two of them in this table still compiles and
    // silently reports one figure under the other's key.
    return std::tuple{required("rss_kib", &R::rss_kib),
                      required("pss_kib", &R::pss_kib),
                      required("cpu_ms", &R::cpu_ms),
                      required("threads", &R::threads),
                      required("ui_rss_kib", &R::ui_rss_kib),
                      required("ui_cpu_ms", &R::ui_cpu_ms),
                      required("ui_processes", &R::ui_processes),
                      required("cpus", &R::cpus)};
  }
};

// The four audio counters of the usage answer.
struct AudioCounters {
  std::uint64_t frames_in = 0;
  std::uint64_t frames_sent = 0;
  std::uint64_t frames_out = 0;
  std::uint64_t gated = 0;

  static constexpr std::string_view record_name = "AudioCounters";
  static constexpr auto fields() {
    using A = AudioCounters;
    // These keys are in camel case, unlike those of the resource and call records next to them in
    // the same answer.
    return std::tuple{required("framesIn", &A::frames_in), required("framesSent", &A::frames_sent),
                      required("framesOut", &A::frames_out), required("gated", &A::gated)};
  }
};

// The answer of brelk_usage_full: the program's use of the machine, and the call's figures (none outside a
// call).
struct UsageFull {
  ResourceUsage usage{};
  // Outside a call the key stays and holds null, so a reader tests the value, not whether the key
  // exists.
  std::optional<CallStats> net{};
  // Stored on its own and not derived from `net`, so the code that fills the answer must set both.
  bool in_voice = false;
  AudioCounters audio{};

  static constexpr std::string_view record_name = "UsageFull";
  static constexpr auto fields() {
    return std::tuple{required("usage", &UsageFull::usage), optional("net", &UsageFull::net),
                      required("inVoice", &UsageFull::in_voice), required("audio", &UsageFull::audio)};
  }
};

}  // namespace brelk::records
