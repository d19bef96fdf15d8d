#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>

#include "core/audio/frame.h"

namespace brelk::audio_engine {

// A source's gain in thousandths (1000 = unity, 0 = silent, at most 2000).
using SourceVolume = std::atomic<std::uint32_t>;

// One sound being played: a finished buffer (one-shot) or a live stream with jitter handling.
struct PlaybackSource {
  std::mutex mutex;
  std::deque<std::int16_t> queue;
  std::uint64_t target = 960;
  std::uint32_t frames = 0;  // since the last underrun or lowering of the target
  // Frames in a row that found a whole frame queued beyond the target: depth the stream did not need.
  std::uint32_t surplus_frames = 0;
  std::int16_t last = 0;
  bool primed = false;
  bool one_shot = false;
  bool fade_in = false;
  bool played = false;  // some of its sound was played
  // Silence played in place of sound that was queued but held back (refilling after an underrun,
  // or the rest of a frame the queue could not fill): the stream stretched to keep playing smoothly.
  // The wait before its first sound is not counted.
  std::uint64_t inserted = 0;
};

class PlaybackMixer;

// The caller's hold on a source. Dropping it does not remove the source.
struct PlaybackSourceHandle {
  std::shared_ptr<PlaybackSource> source;
  std::shared_ptr<SourceVolume> volume;
  std::uint64_t id = 0;
};

using Accumulator = std::array<std::int32_t, kFrameSamples>;

// Everything the user hears, summed. Counts underruns of streaming sources and the samples trimmed away.
// A stream that keeps a frame more queued than its target for a second (a bunched start, a packet that
// once came just after a render) sheds one quiet frame of it, so the extra delay does not last the call.
class PlaybackMixer {
 public:
  PlaybackSourceHandle add_source(bool one_shot);
  void push(const PlaybackSourceHandle& handle, std::span<const std::int16_t> samples);
  void remove_source(const PlaybackSourceHandle& handle);

  // Adds one frame of every source into `acc`; one-shot sources that ran dry leave the mixer.
  void mix(Accumulator& acc);

  std::size_t sources() const;
  // Of one streaming source: the samples of silence the mix inserted while it held its sound back.
  static std::uint64_t inserted_samples(const PlaybackSourceHandle& handle);
  std::uint64_t underruns() const { return underruns_.load(); }
  std::uint64_t dropped_samples() const { return dropped_.load(); }

 private:
  void mix_streaming(PlaybackSource& source, std::uint32_t volume, Accumulator& acc);
  void underrun(PlaybackSource& source);
  // Drops the queue's first frame (the caller checked there is more than one queued).
  void drop_block(std::deque<std::int16_t>& queue);

  mutable std::mutex mutex_;
  struct Entry {
    std::shared_ptr<PlaybackSource> source;
    std::shared_ptr<SourceVolume> volume;
  };
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::atomic<std::uint64_t> next_id_{0};
  std::atomic<std::uint64_t> underruns_{0};
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace brelk::audio_engine
