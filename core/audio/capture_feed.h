#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/error/error.h"
#include "core/audio/frame.h"
#include "core/audio/resampler.h"
#include "platform/audio/sample_format.h"

namespace brelk::audio_engine {

// Turns a microphone's sound in any of the six stream formats, rate and channel count into 480-sample
// 48 kHz mono frames: cuts 10 ms device blocks, mixes them down to one channel, resamples, and hands each
// frame on. Touched by one capture thread only.
class CaptureFeed {
 public:
  using OnFrame = std::function<void(Frame&)>;

  // Refuses a rate below 100 Hz or no channels: a 10 ms block would hold no sample and never end.
  static Result<CaptureFeed> create(std::uint32_t rate, std::uint16_t channels, OnFrame on_frame);

  // Interleaved samples of the device's format, any count.
  void push(audio::SampleFormat format, std::span<const std::byte> bytes);
  // Interleaved 16-bit samples, any count.
  void push_samples(std::span<const std::int16_t> samples);

  std::size_t block_samples() const { return block_; }

 private:
  CaptureFeed(std::uint32_t rate, std::uint16_t channels, std::optional<Resampler> resampler,
              OnFrame on_frame);
  void frame_blocks();

  std::uint32_t rate_;
  std::uint16_t channels_;
  std::size_t block_;
  std::vector<std::int16_t> pending_;
  std::vector<std::int16_t> converted_;
  std::vector<std::int16_t> mono_;
  std::optional<Resampler> resampler_;
  Frame frame_{};
  OnFrame on_frame_;
};

}  // namespace brelk::audio_engine
