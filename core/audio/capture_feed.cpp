#include "core/audio/capture_feed.h"

#include <algorithm>

#include "core/audio/sample_convert.h"

namespace brelk::audio_engine {

Result<CaptureFeed> CaptureFeed::create(std::uint32_t rate, std::uint16_t channels, OnFrame on_frame) {
  auto resampler = stream_resampler("microphone format", rate, channels, rate, kRate);
  if (!resampler) {
    return fail(resampler.error());
  }
  return CaptureFeed(rate, channels, std::move(*resampler), std::move(on_frame));
}

CaptureFeed::CaptureFeed(std::uint32_t rate, std::uint16_t channels, std::optional<Resampler> resampler,
                         OnFrame on_frame)
    : rate_(rate),
      channels_(channels),
      block_(static_cast<std::size_t>(rate / 100) * channels),
      resampler_(std::move(resampler)),
      on_frame_(std::move(on_frame)) {
  pending_.reserve(block_ * 4);
  mono_.resize(rate / 100);
}

void CaptureFeed::push(audio::SampleFormat format, std::span<const std::byte> bytes) {
  std::size_t width = audio::bytes_per_sample(format);
  if (width == 0 || !audio::is_stream_format(format)) {
    return;
  }
  converted_.resize(bytes.size() / width);
  to_i16(format, bytes, converted_);
  push_samples(converted_);
}

void CaptureFeed::push_samples(std::span<const std::int16_t> samples) {
  pending_.insert(pending_.end(), samples.begin(), samples.end());
  frame_blocks();
}

void CaptureFeed::frame_blocks() {
  std::size_t at = 0;
  for (; pending_.size() - at >= block_; at += block_) {
    std::span<const std::int16_t> block(pending_.data() + at, block_);
    if (rate_ == kRate && channels_ == 1) {
      std::copy(block.begin(), block.end(), frame_.begin());
    } else {
      // Down to one channel: the mean of the channels, rounded toward zero.
      for (std::size_t i = 0; i < mono_.size(); ++i) {
        std::int32_t sum = 0;
        for (std::size_t c = 0; c < channels_; ++c) {
          sum += block[i * channels_ + c];
        }
        mono_[i] = static_cast<std::int16_t>(sum / channels_);
      }
      frame_.fill(0);
      if (resampler_) {
        resampler_->process(mono_, frame_);
      } else {
        std::copy_n(mono_.begin(), std::min(mono_.size(), kFrameSamples), frame_.begin());
      }
    }
    on_frame_(frame_);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace brelk::audio_engine
