#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>

#include "core/voice/diagnostics.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::voice {

// The mean of a luma plane x10 from at most about 4,096 evenly spaced bytes (every byte of a small
// plane).
std::uint64_t sampled_luma_x10(std::span<const std::uint8_t> luma);

// Counts the pictures of one received video track into the call's counters and measures the size and
// brightness of the 1st, 16th, 31st ... of them.
class RemoteVideoProbe {
 public:
  explicit RemoteVideoProbe(std::shared_ptr<CallCounters> counters) : counters_(std::move(counters)) {}

  void take(const mediaroom::VideoFrame& frame);

 private:
  std::shared_ptr<CallCounters> counters_;
};

// Feeds the stream's pictures to the probe until the stream ends or a stop is asked.
void run_remote_video_probe(mediaroom::RemoteVideoStream& stream, RemoteVideoProbe& probe,
                            std::stop_token stop);

}  // namespace brelk::voice
