#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/own/shared.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::screen {

// One sent layer of a share as one statistics read gives it.
struct LayerSample {
  std::string rid;
  std::uint64_t frames = 0;
  std::uint64_t target = 0;  // bit/s
  std::uint32_t height = 0;
};

struct StalledLayer {
  std::string rid;
  std::uint32_t reads = 0;  // reads in a row without a new frame
  bool operator==(const StalledLayer&) const = default;
};

// Which wanted layer has gone longest without a new frame.
class StallTracker {
 public:
  std::optional<StalledLayer> find_stalled_layer(const std::vector<LayerSample>& current,
                                                 const std::vector<std::string>& wanted);
  void reset();

 private:
  struct Entry {
    std::uint64_t frames = UINT64_MAX;
    std::uint32_t run = 0;
  };
  std::map<std::string, Entry> entries_;
};

// The reads without frames a stalled layer is given before its encoder is restarted, by restarts so far.
std::uint32_t stall_patience(std::uint32_t restarts);

// Turns every encoding off and, 250 ms later, on again: the encoder starts afresh with a key frame.
rt::Task<Result<void>> restart_encoder(mediaroom::LocalVideoTrack& track, rt::Clock& clock);

struct EncoderWatchdogDeps {
  std::string sid;
  Shared<mediaroom::LocalVideoTrack> track;
  // The sender's statistics of the share's track (the call's whole report will do).
  std::function<rt::Task<Result<std::vector<mediaroom::TrackStats>>>()> stats;
  // Whether someone watches the share now.
  std::function<std::size_t()> viewers;
  // Takes a viewer's report that it sees no picture, if one came.
  std::function<bool()> take_black_report;
  rt::Clock& clock;
};

// Every second: restarts an encoder that gives no frames on a layer someone wants (after 3, 3, 12, 24,
// 48 reads for the 1st to 5th restart in a row), or that a viewer sees as black (at most every 15 s).
// Runs until aborted with its share.
rt::Task<void> run_encoder_watchdog(EncoderWatchdogDeps deps);

}  // namespace brelk::screen
