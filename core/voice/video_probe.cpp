#include "core/voice/video_probe.h"

#include <algorithm>
#include <chrono>

namespace brelk::voice {

namespace {

constexpr std::size_t kSampledBytes = 4096;
constexpr std::uint64_t kMeasureEvery = 15;
constexpr auto kWait = std::chrono::milliseconds(100);

}  // namespace

std::uint64_t sampled_luma_x10(std::span<const std::uint8_t> luma) {
  const std::size_t length = luma.size();
  const std::size_t step = std::max<std::size_t>(length / kSampledBytes, 1);
  std::uint64_t sum = 0;
  for (std::size_t at = 0; at < length; at += step) {
    sum += luma[at];
  }
  return sum * 10 / std::max<std::uint64_t>(length / step, 1);
}

void RemoteVideoProbe::take(const mediaroom::VideoFrame& frame) {
  const std::uint64_t before = counters_->video_frames_rx.fetch_add(1);
  if (before % kMeasureEvery != 0) {
    return;
  }
  // Pictures come as tight I420: the luma plane is the first width x height bytes.
  const std::size_t luma = static_cast<std::size_t>(std::max(frame.width, 0)) *
                           static_cast<std::size_t>(std::max(frame.height, 0));
  if (frame.i420.size() < luma) {
    return;
  }
  counters_->video_width.store(static_cast<std::uint32_t>(frame.width));
  counters_->video_height.store(static_cast<std::uint32_t>(frame.height));
  counters_->video_luma.store(sampled_luma_x10(std::span(frame.i420).first(luma)));
}

void run_remote_video_probe(mediaroom::RemoteVideoStream& stream, RemoteVideoProbe& probe,
                            std::stop_token stop) {
  while (!stop.stop_requested()) {
    if (auto frame = stream.next(kWait)) {
      probe.take(*frame);
    } else if (stream.ended()) {
      return;
    }
  }
}

}  // namespace brelk::voice
