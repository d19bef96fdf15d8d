#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/capture/frame.h"
#include "platform/capture/i420_converter.h"
#include "platform/capture/pacing.h"

namespace brelk::capture {

// The consumer of a capture: raw BGRA pictures (thumbnails), capture frames (shares), or nobody any more.
using RawSink = std::function<void(const BgraView&)>;
using FramesSink = std::function<void(const CaptureFrame&)>;
struct ClosedSink {};
using FrameSink = std::variant<ClosedSink, RawSink, FramesSink>;

// What a capture has done so far.
struct CaptureCounters {
  std::uint64_t frames_arrived = 0;    // reached the handler while the sink was open
  std::uint64_t frames_skipped = 0;    // refused by pacing
  std::uint64_t frames_delivered = 0;  // handed to the sink, every path
  std::uint64_t gpu_frames = 0;        // delivered as I420
  std::uint64_t frames_failed = 0;     // could not be read or converted
  std::uint64_t repeats = 0;           // kept frames sent again
  std::uint64_t render_us = 0;         // reading the pixels
  std::uint64_t map_us = 0;            // converting them
  std::uint64_t deliver_us = 0;        // the sink's calls
  std::uint64_t restarts = 0;          // changes of the source's interval
  std::uint32_t interval_us = 0;
  std::uint32_t source_width = 0, source_height = 0, output_width = 0, output_height = 0;
  bool gpu_active = false;
  std::optional<std::string> gpu_error;  // why I420 delivery gave way to BGRA
};

// Everything a capture's threads and its owner share, behind one lock. The frame handler and the repeat
// thread call the sink with the lock held: a sink must not call back into its own capture.
struct CaptureState {
  CaptureState(CaptureMode mode, std::uint32_t fps, std::uint32_t max_height, std::optional<CropRect> crop,
               FrameSink sink, MonotonicTime now);

  FrameSink sink;
  CaptureMode mode;
  std::uint32_t fps;
  std::uint32_t max_height;
  std::optional<CropRect> crop;
  bool keep_last_frame;  // legacy at 6 fps or more: the repeat thread re-sends the last picture
  std::vector<std::uint8_t> kept_frame;
  std::uint32_t kept_width = 0, kept_height = 0, kept_stride = 0;
  MonotonicTime last_delivery;
  FramePacer pacer;
  bool gpu_given_up = false;  // for the current session
  I420Converter converter;
  CaptureCounters counters;

  bool closed() const { return std::holds_alternative<ClosedSink>(sink); }
  void close();  // releases the consumer and the kept frame
};

enum class FrameOutcome : std::uint8_t {
  taken,    // delivered, or counted as failed
  not_due,  // refused by pacing: the source's content is still to be delivered
  closed,   // the sink is closed: the capture ends
};

// Hands one picture that arrived at `now` to the sink, with the state locked.
FrameOutcome handle_captured_frame(CaptureState& state, const BgraView& pixels, MonotonicTime now);

// The repeat thread's turn at `now`, with the state locked: re-sends the kept picture when nothing was
// delivered for 250 ms. False: the sink is closed and the thread should end.
bool repeat_kept_frame(CaptureState& state, MonotonicTime now);

}  // namespace brelk::capture
