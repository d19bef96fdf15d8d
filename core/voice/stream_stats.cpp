/*
 * Builds the report on one stream by joining three sources: the watches that show it, the local
 * share or camera that may be sending it, and the media engine's per-track counters. The engine's
 * counters are running totals, so each layer's total goes through StreamStatsSamples, which
 * remembers the last one and yields rates from the difference. That object outlives a single
 * report and guards its map with its own mutex; the first report on a layer therefore has no
 * rates.
 */
#include "core/voice/stream_stats.h"

#include <algorithm>
#include <cmath>

#include "base/error/codes.h"
#include "platform/mediaroom/media_room_tasks.h"

namespace brelk::voice {

namespace {

const char* limitation_name(mediaroom::QualityLimitation limitation) {
  switch (limitation) {
    case mediaroom::QualityLimitation::none:
      return "none";
    case mediaroom::QualityLimitation::cpu:
      return "cpu";
    case mediaroom::QualityLimitation::bandwidth:
      return "bandwidth";
    case mediaroom::QualityLimitation::other:
      return "other";
  }
  // Reached only by a value outside the enumerators, since each named case returns above.
  return "other";
}

// True for repair streams that carry no picture layer of their own: "video/rtx" and "video/ulpfec"
// match, "video/VP8" does not. The match is case-sensitive.
bool redundancy_codec(const std::string& codec) {
  return (codec.size() >= 4 && (codec.ends_with("/rtx") || codec.ends_with("/red"))) ||
         (codec.size() >= 7 && codec.ends_with("/ulpfec"));
}

// Averages over the watch's whole life, not since the last report. With 300 frames and encode_us
// at 1,500,000, encode_ms is 1500 / 300 = 5. The floors of 0.001 s and one frame keep both
// divisions defined for a watch that has just started.
records::DisplayStats display_of(const WatchStats& stats) {
  const double seconds = std::max(
      0.001, std::chrono::duration<double>(std::chrono::steady_clock::now() - stats.started).count());
  const double encode_ms = static_cast<double>(stats.encode_us) / 1000.0 /
                           static_cast<double>(std::max<std::uint64_t>(stats.frames, 1));
  return {.width = stats.width,
          .height = stats.height,
          .fps = static_cast<double>(stats.frames) / seconds,
          .frames = stats.frames,
          .jpeg_quality = stats.jpeg_quality,
          .encode_ms = encode_ms};
}

}  // namespace

StreamStatsSamples::Rates StreamStatsSamples::take(const std::string& key, const Sample& now, bool outbound) {
  Rates rates;
  std::lock_guard lock(mutex_);
  if (auto found = samples_.find(key); found != samples_.end()) {
    const Sample& before = found->second;
    const double seconds = std::chrono::duration<double>(now.at - before.at).count();
    // The totals are unsigned, so a counter that restarted lower would wrap to a huge difference;
    // such a pair gives no rates, nor does one taken 50 ms apart or less.
    if (seconds > 0.05 && now.bytes >= before.bytes && now.frames >= before.frames) {
      // 250,000 more bytes over 2 s give 1,000,000 bits per second.
      rates.bitrate = static_cast<std::uint64_t>(
          std::llround(static_cast<double>(now.bytes - before.bytes) * 8 / seconds));
      // Mean encoding time per new frame: 0.3 s more over 60 frames is 5 ms. With no new frame the
      // value stays empty instead of dividing by zero.
      if (outbound && now.frames != before.frames && now.encode_seconds >= before.encode_seconds) {
        rates.encode_ms = (now.encode_seconds - before.encode_seconds) * 1000 /
                          static_cast<double>(now.frames - before.frames);
      }
    }
  }
  // Stored even when no rate came out, so the next call measures from this sample.
  samples_[key] = now;
  return rates;
}

void StreamStatsSamples::keep_only(const std::string& sid, const std::vector<std::string>& seen) {
  std::lock_guard lock(mutex_);
  // The slash keeps a sid that is the beginning of another from matching the other's layers.
  const std::string prefix = sid + "/";
  std::erase_if(samples_, [&](const auto& entry) {
    return entry.first.starts_with(prefix) && std::find(seen.begin(), seen.end(), entry.first) == seen.end();
  });
}

rt::Task<Result<records::ShareStats>> collect_stream_stats(VoiceSession& session, const std::string& sid,
                                                           StreamStatsSamples& samples) {
  records::ShareStats out{.sid = sid, .direction = "receive"};
  for (const auto& watch : session.streams().watch_stats_of_stream(sid)) {
    out.display.push_back(display_of(watch));
  }

  const auto camera = session.camera_slot()->current();
  // A local share or camera is accepted without a look at the stream list; any other sid must be
  // in it, or the report ends here before the engine is asked.
  if (auto share = session.shares()->find(sid)) {
    out.direction = "send";
    // Held only to the end of this branch, so it is released before the co_await below.
    std::lock_guard lock(share->mutex);
    const auto& counters = share->feed->counters();
    out.requested_height = share->options.max_height;
    out.requested_fps = share->options.fps;
    out.content = share->options.text ? "detail" : "motion";
    out.capture_width = counters.sent_width.load();
    out.capture_height = counters.sent_height.load();
    out.capture_frames = counters.frames_sent.load();
  } else if (camera && camera->sid == sid) {
    out.direction = "send";
  } else {
    const auto streams = session.streams().streams();
    if (std::none_of(streams.begin(), streams.end(), [&](const auto& stream) { return stream.id == sid; })) {
      co_return fail(codes::no_such_stream.make());
    }
  }
  auto stats = co_await mediaroom::stats_task(session.room());
  if (!stats) {
    // Leaves before any sample is touched, so the next report still measures from the last
    // successful one.
    co_return fail(std::move(stats.error()));
  }
  // One time for all entries, so their rates cover the same span.
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::string> seen;
  for (const auto& entry : *stats) {
    if (entry.track_sid != sid || entry.kind != mediaroom::TrackKind::video ||
        redundancy_codec(entry.mime_type)) {
      continue;
    }
    // The direction, rid and ssrc keep layers of one stream apart; the leading sid and slash are
    // what keep_only matches on.
    const std::string key =
        sid + "/" + (entry.outbound ? "out-" : "in-") + entry.rid + "-" + std::to_string(entry.ssrc);
    seen.push_back(key);
    const auto rates = samples.take(key,
                                    {.bytes = entry.bytes,
                                     .frames = entry.frames,
                                     .encode_seconds = entry.total_encode_seconds,
                                     .at = now},
                                    entry.outbound);
    // Values that don't apply stay empty rather than zero: target bitrate and limitation exist
    // only for sending, packet loss only for receiving. Negative sizes are clamped to 0 because
    // the cast to unsigned would turn them into huge ones, and non-finite numbers are dropped.
    records::LayerStats layer{
        .direction = entry.outbound ? "send" : "receive",
        .rid = entry.outbound ? entry.rid : "",
        .width = static_cast<std::uint32_t>(std::max(entry.frame_width, 0)),
        .height = static_cast<std::uint32_t>(std::max(entry.frame_height, 0)),
        .fps = std::isfinite(entry.frames_per_second) ? std::optional(entry.frames_per_second) : std::nullopt,
        .bitrate = rates.bitrate,
        .target_bitrate =
            entry.outbound && entry.target_bitrate > 0 ? std::optional(entry.target_bitrate) : std::nullopt,
        .codec = entry.mime_type,
        .implementation = entry.implementation,
        .hardware = entry.power_efficient,
        .limitation = entry.outbound && entry.quality_limitation
                          ? std::optional<std::string>(limitation_name(*entry.quality_limitation))
                          : std::nullopt,
        .scalability_mode = "",
        .frames = entry.frames,
        .bytes = entry.bytes,
        .encode_ms = rates.encode_ms && std::isfinite(*rates.encode_ms) ? rates.encode_ms : std::nullopt,
        .packets_lost = entry.outbound ? std::nullopt : std::optional<std::int64_t>(entry.packets_lost)};
    out.layers.push_back(std::move(layer));
  }
  // A layer missing from this report loses its sample, so if it returns it starts again without
  // rates.
  samples.keep_only(sid, seen);
  std::stable_sort(out.layers.begin(), out.layers.end(),
                   [](const records::LayerStats& a, const records::LayerStats& b) {
                     // Narrowest first, with rid deciding between equal widths; layers equal in
                     // both keep the engine's order.
                     return a.width != b.width ? a.width < b.width : a.rid < b.rid;
                   });
  // The software encoders of the media engine; no hardware encoder is offered on this platform.
  out.available_encoders = {"Auto", "Software", "PreEncoded"};
  co_return out;
}

}  // namespace brelk::voice
