/*
 * Checks that an audio frame has the expected format and lasts exactly 10 ms; the first failed
 * check decides the error.
 */
#include "platform/mediaroom/room/direct_capture.h"

#include <string>

namespace brelk::mediaroom {

Result<void> check_direct_capture_frame(const AudioFrame& frame, int sample_rate, int channels) {
  if (frame.sample_rate != sample_rate || frame.channels != channels) {
    return fail("sample_rate and num_channels don't match");
  }
  // Tested before the division below, which would otherwise round a partial last sample group
  // away.
  if (frame.samples.size() % static_cast<std::size_t>(channels) != 0) {
    return fail("frame.data length not divisible by channel count");
  }
  // Samples per channel in 10 ms: 48000 Hz gives 480.
  const std::size_t expected = static_cast<std::size_t>(sample_rate / 100);
  const std::size_t got = frame.samples.size() / static_cast<std::size_t>(channels);
  if (got != expected) {
    return fail("direct capture requires 10ms frames: got " + std::to_string(got) + " frames, expected " +
                std::to_string(expected));
  }
  return {};
}

}  // namespace brelk::mediaroom
