/*
 * Watches the frame counts of a share's video layers and restarts the encoder when a wanted layer
 * stops producing or a viewer reports a black picture. Each pass sleeps a second, reads which
 * encodings are active, fetches statistics and keeps those of this share's outgoing video. A black
 * report is handled first; otherwise StallTracker names the layer longest without frames, and
 * stall_patience decides whether it has waited long enough. Both ways lead to restart_encoder, and
 * both clear the tracker's runs first.
 */
#include "core/screen/encoder_watchdog.h"

#include <algorithm>

#include "base/log/log.h"

namespace brelk::screen {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::screen";
constexpr auto kReadEvery = std::chrono::seconds(1);
constexpr auto kRestartPause = std::chrono::milliseconds(250);
constexpr auto kBlackRestartGap = std::chrono::seconds(15);

// Frames are counted since the snapshot: 950 now against 500 then gives 450. A layer missing from
// the snapshot shows its whole count, and a count that went down shows 0 instead of wrapping
// round.
std::string layer_report(const std::vector<LayerSample>& current, const std::vector<std::string>& wanted,
                         const std::vector<LayerSample>& snapshot) {
  std::string out;
  for (const auto& layer : current) {
    auto before =
        std::find_if(snapshot.begin(), snapshot.end(), [&](const auto& s) { return s.rid == layer.rid; });
    const std::uint64_t since = before == snapshot.end()
                                    ? layer.frames
                                    : (layer.frames > before->frames ? layer.frames - before->frames : 0);
    const bool on = std::find(wanted.begin(), wanted.end(), layer.rid) != wanted.end();
    if (!out.empty()) {
      out += " | ";
    }
    out += fmt::format("{} {}p {} {} frames, target {} kbps", layer.rid, layer.height, on ? "on" : "off",
                       since, layer.target / 1000);
  }
  return out;
}

}  // namespace

std::uint32_t stall_patience(std::uint32_t restarts) {
  constexpr std::uint32_t kPatience[] = {3, 3, 12, 24, 48};
  // Index 4 is the last entry, so every restart after the fourth waits 48 reads.
  return kPatience[std::min<std::uint32_t>(restarts, 4)];
}

// Only the runs are cleared. The frame counts stay, so a layer that is still stuck after a restart
// counts 1 on the next read instead of passing as new.
void StallTracker::reset() {
  for (auto& [rid, entry] : entries_) {
    entry.run = 0;
  }
}

std::optional<StalledLayer> StallTracker::find_stalled_layer(const std::vector<LayerSample>& current,
                                                             const std::vector<std::string>& wanted) {
  // When no layer has a target, a zero target says nothing about a single layer, and stuck layers
  // are counted all the same.
  const bool some_target =
      std::any_of(current.begin(), current.end(), [](const auto& l) { return l.target != 0; });
  std::optional<StalledLayer> candidate;
  for (const auto& layer : current) {
    auto& entry = entries_[layer.rid];
    // A new entry holds UINT64_MAX, so a layer's first read counts as progress.
    if (layer.frames != entry.frames) {
      entry = {layer.frames, 0};
      continue;
    }
    // An empty wanted list means that every layer is wanted.
    const bool unwanted =
        !wanted.empty() && std::find(wanted.begin(), wanted.end(), layer.rid) == wanted.end();
    if (unwanted || (layer.target == 0 && some_target)) {
      entry = {layer.frames, 0};
      continue;
    }
    ++entry.run;
    // The strict comparison keeps the layer listed first when two have waited equally long.
    if (!candidate || entry.run > candidate->reads) {
      candidate = StalledLayer{layer.rid, entry.run};
    }
  }
  return candidate;
}

// The coroutine keeps both references across its pause, so the track and the clock must outlive
// it.
rt::Task<Result<void>> restart_encoder(mediaroom::LocalVideoTrack& track, rt::Clock& clock) {
  auto encodings = track.encodings();
  if (encodings.empty()) {
    co_return fail("no sender");
  }
  for (auto& encoding : encodings) {
    encoding.active = false;
  }
  if (auto off = track.set_encodings(encodings); !off) {
    co_return off;
  }
  co_await clock.sleep_for(kRestartPause);
  // Read again after the pause, so that changes made to the encodings meanwhile are not
  // overwritten with old values.
  encodings = track.encodings();
  for (auto& encoding : encodings) {
    encoding.active = true;
  }
  co_return track.set_encodings(encodings);
}

rt::Task<void> run_encoder_watchdog(EncoderWatchdogDeps deps) {
  StallTracker stalls;
  std::uint32_t restarts = 0;
  std::uint64_t reads = 0;
  std::string encoder;
  std::vector<LayerSample> snapshot;
  std::optional<rt::Clock::TimePoint> last_black_restart;
  for (;;) {
    co_await deps.clock.sleep_for(kReadEvery);
    std::vector<std::string> wanted;
    for (const auto& encoding : deps.track->encodings()) {
      if (encoding.active) {
        wanted.push_back(encoding.rid);
      }
    }
    const std::size_t viewers = deps.viewers();
    // With nobody watching and every layer off, missing frames are normal. Clearing the state here
    // gives the next viewer's encoder a full patience.
    if (viewers == 0 && wanted.empty()) {
      stalls.reset();
      restarts = 0;
      continue;
    }
    auto stats = co_await deps.stats();
    // A failed read neither lengthens nor clears a run.
    if (!stats) {
      continue;
    }
    std::vector<LayerSample> current;
    std::string name;
    for (const auto& entry : *stats) {
      if (!entry.outbound || entry.kind != mediaroom::TrackKind::video || entry.track_sid != deps.sid) {
        continue;
      }
      current.push_back({.rid = entry.rid,
                         .frames = entry.frames,
                         .target = entry.target_bitrate,
                         .height = static_cast<std::uint32_t>(entry.frame_height)});
      if (!entry.implementation.empty()) {
        name = entry.implementation;
      }
    }
    if (!name.empty() && name != encoder) {
      LOG_INFO("screen share {}: encoder «{}»", deps.sid, name);
      encoder = name;
    }
    // Reports on the first successful read and every 60th after it. The snapshot is renewed only
    // here, so the warnings below count frames since the last of these reports.
    if (reads++ % 60 == 0) {
      LOG_INFO("screen share {}: viewers {}, layers since last report: {}", deps.sid, viewers,
               layer_report(current, wanted, snapshot));
      snapshot = current;
    }
    // Asking consumes the report even if it comes too soon to act on; the pass then goes on to the
    // stall check.
    if (deps.take_black_report()) {
      const auto now = deps.clock.now();
      // Strictly more than 15 s, measured from the start of the last such restart. These restarts
      // do not add to restarts, so they leave the stall patience as it is.
      if (!last_black_restart || now - *last_black_restart > kBlackRestartGap) {
        last_black_restart = now;
        LOG_WARN("screen share {}: a viewer sees no picture — restarting the encoder «{}»; {}", deps.sid,
                 encoder, layer_report(current, wanted, snapshot));
        stalls.reset();
        if (auto restarted = co_await restart_encoder(*deps.track, deps.clock); !restarted) {
          LOG_WARN("screen share {}: restart failed: {}", deps.sid, restarted.error().chain_text());
        }
        continue;
      }
    }
    auto stalled = stalls.find_stalled_layer(current, wanted);
    // No candidate means that no wanted layer was stuck on this read, which ends the row of
    // restarts and brings the patience back to 3.
    if (!stalled) {
      if (restarts != 0) {
        LOG_INFO("screen share {}: frames are back after {} restart(s)", deps.sid, restarts);
      }
      restarts = 0;
      continue;
    }
    // With no restart behind it a layer is acted on at its third read without frames; after two
    // restarts in a row it takes twelve.
    if (stalled->reads < stall_patience(restarts)) {
      continue;
    }
    ++restarts;
    LOG_WARN(
        "screen share {}: layer «{}» is wanted but the encoder «{}» gives no frames — restarting it ({}); {}",
        deps.sid, stalled->rid, encoder, restarts, layer_report(current, wanted, snapshot));
    if (restarts == 2) {
      // The encoders here are the engine's software ones already: there is nothing to fall back to.
      LOG_WARN("screen share {}: the restart did not help", deps.sid);
    }
    stalls.reset();
    if (auto restarted = co_await restart_encoder(*deps.track, deps.clock); !restarted) {
      LOG_WARN("screen share {}: restart failed: {}", deps.sid, restarted.error().chain_text());
    }
  }
}

}  // namespace brelk::screen
