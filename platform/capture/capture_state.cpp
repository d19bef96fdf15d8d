/*
 * Decides what happens to each captured picture and passes it to the sink. In gpu mode a frame
 * consumer gets converted I420 until a conversion fails; after that, and in the other cases,
 * pictures go out as BGRA. Legacy mode skips pacing and, at 6 fps or more, keeps a copy of the
 * last picture for repeat_kept_frame to send again when the source falls quiet. The two entry
 * points share the sink, the kept picture and the time of the last delivery.
 */
#include "platform/capture/capture_state.h"

#include <algorithm>

namespace brelk::capture {

namespace {

using std::chrono::steady_clock;

std::uint64_t micros_since(steady_clock::time_point start) {
  const auto span = steady_clock::now() - start;
  return span.count() < 0 ? 0
                          : static_cast<std::uint64_t>(
                                std::chrono::duration_cast<std::chrono::microseconds>(span).count());
}

// A closed sink matches neither branch, so the picture is dropped.
void deliver_bgra(CaptureState& state, const BgraView& pixels) {
  if (auto* raw = std::get_if<RawSink>(&state.sink)) {
    (*raw)(pixels);
  } else if (auto* frames = std::get_if<FramesSink>(&state.sink)) {
    (*frames)(BgraFrame{pixels});
  }
}

void keep(CaptureState& state, const BgraView& pixels) {
  // Widened before multiplying so that a large picture cannot overflow 32 bits. A stride of 5120
  // and 720 rows give 3,686,400 bytes; the copy is capped at what the view really holds.
  const std::size_t bytes = std::size_t{pixels.stride} * pixels.height;
  state.kept_frame.assign(pixels.data.begin(), pixels.data.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                         bytes, pixels.data.size())));
  state.kept_width = pixels.width;
  state.kept_height = pixels.height;
  state.kept_stride = pixels.stride;
}

// The I420 path: false when it failed and the picture goes out as BGRA instead.
bool deliver_i420(CaptureState& state, const BgraView& pixels) {
  const auto start = steady_clock::now();
  auto frame = state.converter.convert(pixels, state.crop, state.max_height);
  if (!frame) {
    // Nothing here resets this, so one failed conversion moves all later frames of this state to
    // BGRA instead of failing again on each.
    state.gpu_given_up = true;
    state.counters.gpu_active = false;
    state.counters.gpu_error = frame.error().chain_text();
    return false;
  }
  state.counters.map_us += micros_since(start);
  const auto delivered = steady_clock::now();
  // Throws if the sink is not a FramesSink, so the caller has to check that first.
  std::get<FramesSink>(state.sink)(*frame);
  state.counters.deliver_us += micros_since(delivered);
  state.counters.gpu_active = true;
  ++state.counters.frames_delivered;
  ++state.counters.gpu_frames;
  state.counters.source_width = frame->source_width;
  state.counters.source_height = frame->source_height;
  state.counters.output_width = frame->planes.width;
  state.counters.output_height = frame->planes.height;
  return true;
}

}  // namespace

CaptureState::CaptureState(CaptureMode mode_, std::uint32_t fps_, std::uint32_t max_height_,
                           std::optional<CropRect> crop_, FrameSink sink_, MonotonicTime now)
    : sink(std::move(sink_)),
      mode(mode_),
      fps(clamp_fps(fps_)),
      max_height(max_height_),
      crop(crop_),
      keep_last_frame(mode_ == CaptureMode::legacy && clamp_fps(fps_) >= 6),
      last_delivery(now) {
  // Uses the member, which already holds the clamped rate, and not the raw argument.
  counters.interval_us = session_interval_us(mode, fps);
}

void CaptureState::close() {
  sink = ClosedSink{};
  kept_frame = {};
}

FrameOutcome handle_captured_frame(CaptureState& state, const BgraView& pixels, MonotonicTime now) {
  if (state.closed()) {
    return FrameOutcome::closed;
  }
  ++state.counters.frames_arrived;
  // Comes before pacing, so an unusable picture counts as failed and never as skipped.
  if (auto checked = check_bgra(pixels); !checked) {
    ++state.counters.frames_failed;
    return FrameOutcome::taken;
  }
  if (state.mode != CaptureMode::legacy && !pace_frame(state.pacer, now, state.fps)) {
    ++state.counters.frames_skipped;
    return FrameOutcome::not_due;
  }
  // The order matters: the sink type is tested before deliver_i420 relies on it. When the
  // conversion fails, the same picture falls through to the BGRA path below, so it is not lost.
  if (state.mode == CaptureMode::gpu && !state.gpu_given_up &&
      std::holds_alternative<FramesSink>(state.sink) && deliver_i420(state, pixels)) {
    return FrameOutcome::taken;
  }
  const auto delivered = steady_clock::now();
  deliver_bgra(state, pixels);
  if (state.keep_last_frame) {
    keep(state, pixels);
  }
  state.counters.deliver_us += micros_since(delivered);
  state.last_delivery = now;
  ++state.counters.frames_delivered;
  // Crop and height limit are not applied on this path, so output and source sizes are equal.
  state.counters.source_width = state.counters.output_width = pixels.width;
  state.counters.source_height = state.counters.output_height = pixels.height;
  return FrameOutcome::taken;
}

bool repeat_kept_frame(CaptureState& state, MonotonicTime now) {
  using namespace std::chrono_literals;
  if (state.closed()) {
    return false;
  }
  // A `now` earlier than the last delivery counts as no quiet time instead of a negative span.
  const auto quiet = now > state.last_delivery ? now - state.last_delivery : MonotonicTime::duration{};
  if (state.kept_frame.empty() || quiet < 250ms) {
    return true;
  }
  deliver_bgra(state, {state.kept_frame, state.kept_stride, state.kept_width, state.kept_height});
  ++state.counters.repeats;
  // Restarts the quiet period. After a delivery at 1000 ms, a turn at 1200 ms sends nothing, one
  // at 1250 ms repeats the picture, and the next repeat is due at 1500 ms at the earliest.
  state.last_delivery = now;
  return true;
}

}  // namespace brelk::capture
