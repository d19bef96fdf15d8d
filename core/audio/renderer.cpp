/*
 * Turns the mixer's sum into the bytes an output device asks for. render_playback_frame makes one
 * finished 16-bit frame and publishes its level, activity and echo reference through EngineShared.
 * OutputFeed calls it as often as a request needs, converts rate and channel count, and collects
 * the result in queue_. What a request leaves in queue_ opens the next one, so request and frame
 * sizes need not match.
 */
#include "core/audio/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/audio/sample_convert.h"

namespace brelk::audio_engine {

void render_playback_frame(EngineShared& shared, Frame& out) {
  // mix() adds into the accumulator, so it must start at zero. Sums may pass the 16-bit range (a
  // sample of 30000 at double volume gives 60000) until the limiter writes `out`.
  Accumulator acc{};
  shared.mixer.mix(acc);

  float gain = 0;
  bool reverse = false;
  {
    std::lock_guard lock(shared.settings_mutex);
    const auto& s = shared.voice_settings;
    // Deafening zeroes the gain instead of skipping the frame, so sources keep draining. A volume
    // of 50 gives a gain of 0.5.
    gain = shared.output_deafened.load() ? 0.0F : static_cast<float>(s.output_volume) / 100.0F;
    // Headphones turn the reverse stream off only when echo_auto is set.
    reverse = s.echo && !(s.echo_auto && shared.output_is_headphones.load());
  }
  std::array<float, kFrameSamples> mixed{};
  for (std::size_t i = 0; i < kFrameSamples; ++i) {
    mixed[i] = static_cast<float>(acc[i]) * gain;
  }
  {
    std::lock_guard lock(shared.output_limiter_mutex);
    shared.output_limiter->process(mixed, out);
  }

  float level = level_db(out);
  shared.playback_level_db.store(level);
  // One bit per frame, the newest lowest: 101 followed by a loud frame becomes 1011. The separate
  // load and store rely on a single render thread.
  shared.playback_activity_bits.store((shared.playback_activity_bits.load() << 1U) |
                                      (level > -40.0F ? 1U : 0U));
  if (level > -45.0F) {
    // Each frame above -45 dB sets the hold back to 30 frames, 300 ms.
    shared.playback_hold_frames.store(30);
  }
  // Runs before the monitor is mixed in, so the echo reference holds playback alone.
  if (reverse) {
    std::lock_guard lock(shared.echo_mutex);
    if (shared.echo_module) {
      shared.echo_module->process_reverse_stream(out);
      if (level > -45.0F) {
        ++shared.reverse_active_frames;
      }
    }
  }
  if (shared.monitor_on.load()) {
    std::lock_guard lock(shared.monitor_mutex);
    std::array<float, kFrameSamples> with_monitor{};
    // A short monitor queue is padded with silence: with 300 samples queued, the rest of the frame
    // carries playback only.
    std::size_t take = std::min(shared.monitor_queue.size(), kFrameSamples);
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
      with_monitor[i] =
          static_cast<float>(out[i]) + (i < take ? static_cast<float>(shared.monitor_queue[i]) : 0.0F);
    }
    shared.monitor_queue.erase(shared.monitor_queue.begin(),
                               shared.monitor_queue.begin() + static_cast<std::ptrdiff_t>(take));
    std::lock_guard limiter_lock(shared.monitor_limiter_mutex);
    shared.monitor_limiter->process(with_monitor, out);
  }
  ++shared.rendered_frames;
}

Result<OutputFeed> OutputFeed::create(std::shared_ptr<EngineShared> shared, std::uint32_t rate,
                                      std::uint16_t channels, audio::SampleFormat format) {
  auto resampler = stream_resampler("output format", rate, channels, kRate, rate);
  if (!resampler) {
    return fail(resampler.error());
  }
  return OutputFeed(std::move(shared), rate, channels, format, std::move(*resampler));
}

// mono_ has room for one resampled frame plus 16 spare samples, 441 + 16 = 457 at 44100 Hz.
OutputFeed::OutputFeed(std::shared_ptr<EngineShared> shared, std::uint32_t rate, std::uint16_t channels,
                       audio::SampleFormat format, std::optional<Resampler> resampler)
    : shared_(std::move(shared)),
      rate_(rate),
      channels_(channels),
      format_(format),
      resampler_(std::move(resampler)),
      mono_(rate / 100 + 16) {
  queue_.reserve(static_cast<std::size_t>(rate / 100) * channels * 2);
}

void OutputFeed::render_one() {
  render_playback_frame(*shared_, frame_);
  std::span<const std::int16_t> mono(frame_);
  if (resampler_) {
    mono = std::span<const std::int16_t>(mono_.data(), resampler_->process(frame_, mono_));
  }
  for (std::int16_t s : mono) {
    for (std::uint16_t c = 0; c < channels_; ++c) {
      queue_.push_back(c < 2 ? s : std::int16_t{0});  // the first two channels carry the sound
    }
  }
}

// For 1000 values at 48 kHz stereo, two frames are rendered (1920 values) and 920 stay queued. A
// format of width 0 renders nothing.
void OutputFeed::fill(std::span<std::byte> bytes) {
  std::size_t width = audio::bytes_per_sample(format_);
  std::size_t wanted = width == 0 ? 0 : bytes.size() / width;
  while (queue_.size() < wanted) {
    render_one();
  }
  from_i16(format_, std::span<const std::int16_t>(queue_.data(), wanted), bytes);
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(wanted));

  std::uint64_t c = std::max<std::uint64_t>(channels_, 1);
  std::uint64_t r = std::max<std::uint64_t>(rate_, 1);
  // Time of the request plus time still queued plus 10 ms. In the same example that is 10 + 9 + 10
  // = 29 ms.
  std::uint64_t delay = (wanted / c) * 1000 / r + (queue_.size() / c) * 1000 / r + 10;
  shared_->output_delay_ms.store(std::clamp<std::uint64_t>(delay, 10, 300));
}

}  // namespace brelk::audio_engine
