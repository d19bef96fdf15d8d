#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error/error.h"
#include "core/audio/engine_shared.h"
#include "core/audio/resampler.h"
#include "platform/audio/sample_format.h"

namespace brelk::audio_engine {

// One 10 ms output frame: the mix at the output volume (silent when deafened) through the output limiter,
// the playback level for the capture side, the echo canceller's reverse stream, then the microphone
// monitor through its own limiter.
void render_playback_frame(EngineShared& shared, Frame& out);

// The output stream's data callback: renders frames, converts them to the device's rate, channels and
// format, and estimates the output delay. Touched by one render thread only.
class OutputFeed {
 public:
  // Refuses a rate below 100 Hz or no channels: no frame would ever fill the device's request.
  static Result<OutputFeed> create(std::shared_ptr<EngineShared> shared, std::uint32_t rate,
                                   std::uint16_t channels, audio::SampleFormat format);

  // Fills `bytes` (whole device samples, interleaved) completely.
  void fill(std::span<std::byte> bytes);

 private:
  OutputFeed(std::shared_ptr<EngineShared> shared, std::uint32_t rate, std::uint16_t channels,
             audio::SampleFormat format, std::optional<Resampler> resampler);
  void render_one();

  std::shared_ptr<EngineShared> shared_;
  std::uint32_t rate_;
  std::uint16_t channels_;
  audio::SampleFormat format_;
  std::optional<Resampler> resampler_;
  std::vector<std::int16_t> queue_;  // device samples, interleaved, at the device rate
  std::vector<std::int16_t> mono_;
  Frame frame_{};
};

}  // namespace brelk::audio_engine
