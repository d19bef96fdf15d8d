#include "core/voice/remote_audio.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace brelk::voice {

namespace {

constexpr std::uint64_t kSamplesPerSecond = 48'000;
constexpr auto kWait = std::chrono::milliseconds(100);

int sign_of(std::int16_t sample) {
  return (sample > 0) - (sample < 0);
}

}  // namespace

std::optional<ReceiveMeter::Second> ReceiveMeter::add(std::span<const std::int16_t> samples) {
  for (std::int16_t sample : samples) {
    const double normalised = sample / 32767.0;
    sum_ += normalised * normalised;
    sign_changes_ += sign_of(sample) != sign_of(last_) ? 1 : 0;
    last_ = sample;
  }
  count_ += samples.size();
  if (count_ < kSamplesPerSecond) {
    return std::nullopt;
  }
  const double rms = std::sqrt(sum_ / static_cast<double>(count_)) * 1000.0;
  Second second{.rms = rms >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())
                           ? std::numeric_limits<std::uint64_t>::max()
                           : static_cast<std::uint64_t>(std::max(rms, 0.0)),
                .freq = std::llround(static_cast<double>(sign_changes_) * 0.5 *
                                     static_cast<double>(kSamplesPerSecond) / static_cast<double>(count_))};
  sum_ = 0;
  count_ = 0;
  sign_changes_ = 0;
  return second;
}

void take_remote_frame(const RemoteAudioInputs& inputs, ReceiveMeter& meter,
                       std::span<const std::int16_t> samples) {
  CallCounters& counters = *inputs.counters;
  if (inputs.voice) {
    counters.frames_rx.fetch_add(1);
    counters.samples_rx.fetch_add(samples.size());
  } else {
    counters.stream_frames_rx.fetch_add(1);
  }
  if (inputs.playback) {
    const std::uint64_t gain = inputs.gain ? inputs.gain->load() : 1000;
    if (gain == 1000) {
      inputs.playback->push(samples);
    } else {
      std::vector<std::int16_t> scaled(samples.begin(), samples.end());
      apply_gain(scaled, gain);
      inputs.playback->push(scaled);
    }
  }
  if (auto second = meter.add(samples)) {
    (inputs.voice ? counters.rms : counters.stream_rms).store(second->rms);
    (inputs.voice ? counters.freq_rx : counters.stream_freq_rx).store(second->freq);
  }
}

void RemoteAudioReaders::start(std::shared_ptr<mediaroom::RemoteAudioStream> stream,
                               RemoteAudioInputs inputs) {
  std::lock_guard lock(mutex_);
  threads_.emplace_back("brelk-voice-rx",
                        [stream = std::move(stream), inputs = std::move(inputs)](std::stop_token stop) {
                          ReceiveMeter meter;
                          while (!stop.stop_requested()) {
                            if (auto frame = stream->next(kWait)) {
                              take_remote_frame(inputs, meter, frame->samples);
                            }
                          }
                        });
}

void RemoteAudioReaders::stop_all() {
  std::vector<rt::NamedThread> stopping;
  {
    std::lock_guard lock(mutex_);
    stopping.swap(threads_);
  }
  // Joined by their destructors, outside the lock.
  for (auto& thread : stopping) {
    thread.request_stop();
  }
}

}  // namespace brelk::voice
