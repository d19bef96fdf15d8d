/*
 * Mixes queued 16-bit sources into one accumulator, a 10 ms frame per call. One-shot clips play
 * straight through and are then removed. Streaming sources are buffered up to a target that grows
 * after an underrun and shrinks after a long smooth run, with quiet blocks dropped when too much
 * is queued. The entry map has its own mutex and each source another; `mix` takes the map's first,
 * while `push` takes the source's alone.
 */
#include "core/audio/playback_mixer.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace brelk::audio_engine {
namespace {

// The target is counted in samples: 960 is 20 ms, and the upper limit of 2880 is 60 ms.
constexpr std::uint64_t kMinTarget = 960;
constexpr std::uint64_t kMaxTarget = 2880;
// 2 ms, the length of each ramp that hides a jump in the signal.
constexpr std::size_t kFade = 96;
constexpr std::size_t kOverflow = 9600;         // 200 ms
constexpr std::uint64_t kTrimAbove = 1440;      // queued beyond the target before quiet blocks are dropped
constexpr std::int64_t kLoudMeanSquare = 3400;  // about -55 dBFS
constexpr std::uint32_t kSurplusFramesBeforeShedding = 100;  // 1 s

std::int32_t scaled(std::int32_t s, std::uint32_t volume) {
  // Volume is in thousandths, so 1000 leaves the sample as it is and 500 halves it.
  return volume == 1000 ? s : s * static_cast<std::int32_t>(volume) / 1000;
}

bool loud(const std::deque<std::int16_t>& queue) {
  std::size_t n = std::min<std::size_t>(queue.size(), kFrameSamples);
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += static_cast<std::int64_t>(queue[i]) * queue[i];
  }
  // Compares the sum with n times the limit to avoid a division. An empty queue passes as loud, so
  // callers check the size themselves.
  return sum >= static_cast<std::int64_t>(n) * kLoudMeanSquare;
}

}  // namespace

PlaybackSourceHandle PlaybackMixer::add_source(bool one_shot) {
  PlaybackSourceHandle handle{std::make_shared<PlaybackSource>(), std::make_shared<SourceVolume>(1000),
                              next_id_.fetch_add(1)};
  handle.source->one_shot = one_shot;
  // A clip starts at once, without filling a buffer first. Both fields are set before the entry
  // joins the map, where `mix` can see it.
  handle.source->primed = one_shot;
  std::lock_guard lock(mutex_);
  entries_.emplace(handle.id, Entry{handle.source, handle.volume});
  return handle;
}

void PlaybackMixer::push(const PlaybackSourceHandle& handle, std::span<const std::int16_t> samples) {
  PlaybackSource& source = *handle.source;
  std::lock_guard lock(source.mutex);
  source.queue.insert(source.queue.end(), samples.begin(), samples.end());
  // Clips are exempt because a whole one may be queued at once. For a stream with a target of 960,
  // 9700 queued samples shrink to the newest 1920, and the fade-in softens the jump.
  if (!source.one_shot && source.queue.size() > kOverflow) {
    std::size_t keep = static_cast<std::size_t>(2 * source.target);
    std::size_t drop = source.queue.size() - keep;
    source.queue.erase(source.queue.begin(), source.queue.begin() + static_cast<std::ptrdiff_t>(drop));
    dropped_ += drop;
    source.fade_in = true;
  }
}

void PlaybackMixer::remove_source(const PlaybackSourceHandle& handle) {
  std::lock_guard lock(mutex_);
  // Erasing an id that is already gone does nothing, so removing a finished clip is harmless. The
  // handle still shares ownership of the source.
  entries_.erase(handle.id);
}

std::uint64_t PlaybackMixer::inserted_samples(const PlaybackSourceHandle& handle) {
  std::lock_guard lock(handle.source->mutex);
  return handle.source->inserted;
}

std::size_t PlaybackMixer::sources() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void PlaybackMixer::mix(Accumulator& acc) {
  std::vector<std::uint64_t> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, entry] : entries_) {
      PlaybackSource& source = *entry.source;
      std::uint32_t volume = entry.volume->load();
      std::lock_guard source_lock(source.mutex);
      if (source.one_shot) {
        std::size_t queued = source.queue.size();
        std::size_t count = std::min(queued, kFrameSamples);
        for (std::size_t i = 0; i < count; ++i) {
          acc[i] += scaled(source.queue[i], volume);
        }
        source.queue.erase(source.queue.begin(), source.queue.begin() + static_cast<std::ptrdiff_t>(count));
        // A clip of 960 samples ends with its second frame, not with an empty third one. An empty
        // queue also counts as finished, so a clip needs its samples before the next mix.
        if (queued <= kFrameSamples) {
          finished.push_back(id);
        }
      } else {
        mix_streaming(source, volume, acc);
      }
    }
  }
  if (!finished.empty()) {
    std::lock_guard lock(mutex_);
    // Erased after the loop, since removing an entry inside it would invalidate the iterator in
    // use.
    for (auto id : finished) {
      entries_.erase(id);
    }
  }
}

void PlaybackMixer::drop_block(std::deque<std::int16_t>& queue) {
  // Needs at least one full frame in the queue; both callers have checked for more than that.
  queue.erase(queue.begin(), queue.begin() + kFrameSamples);
  dropped_ += kFrameSamples;
}

void PlaybackMixer::underrun(PlaybackSource& source) {
  source.primed = false;
  // Each underrun adds 10 ms of buffer up to the limit: 960, 1440, 1920. Clearing `primed` makes
  // the source refill to the new target before it plays again.
  source.target = std::min(source.target + 480, kMaxTarget);
  source.frames = 0;
  ++underruns_;
  source.last = 0;
}

void PlaybackMixer::mix_streaming(PlaybackSource& source, std::uint32_t volume, Accumulator& acc) {
  auto& queue = source.queue;
  if (!source.primed) {
    if (queue.size() < source.target) {
      // An empty queue has nothing to stretch: the sender paused.
      if (source.played && !queue.empty()) {
        // Counts silence as inserted only once the source has played, so the first fill is left
        // out.
        source.inserted += kFrameSamples;
      }
      return;
    }
    source.primed = true;
    source.fade_in = true;
  }
  // After 1000 frames, or 10 s, without an underrun the target drops by 5 ms, so 1440 becomes 1200
  // and later 960.
  if (++source.frames >= 1000 && source.target > kMinTarget) {
    source.target -= 240;
    source.frames = 0;
  }
  // Latency trimming: quiet blocks beyond the target are dropped, loud ones played.
  while (queue.size() > source.target + kTrimAbove && !loud(queue)) {
    drop_block(queue);
  }
  // A frame beyond the target that a whole second of renders never needed goes at the next quiet block.
  source.surplus_frames = queue.size() >= source.target + kFrameSamples ? source.surplus_frames + 1 : 0;
  // If the next block is loud, the count stays up and the drop waits for a quiet one.
  if (source.surplus_frames >= kSurplusFramesBeforeShedding && !loud(queue)) {
    drop_block(queue);
    source.surplus_frames = 0;
  }
  std::size_t queued = queue.size();
  // Below the target a loud block still plays, so speech is not cut in the middle, while a quiet
  // one is held back. With a target of 960 and 700 queued, loudness decides.
  bool play = queued > source.target + kTrimAbove || queued >= source.target || (queued > 0 && loud(queue));
  if (queued == 0) {
    // Ramps the last played sample down to zero, since a sudden stop would click. `underrun` then
    // clears it, so the ramp is not repeated.
    std::int16_t x = source.last;
    for (std::size_t j = 0; j < kFade; ++j) {
      acc[j] += scaled(x * static_cast<std::int32_t>(kFade - j) / static_cast<std::int32_t>(kFade), volume);
    }
    underrun(source);
    return;
  }
  if (!play) {
    if (source.played) {
      source.inserted += kFrameSamples;
    }
    return;  // quiet and short: silence while the queue refills
  }
  std::size_t count = std::min(queued, kFrameSamples);
  bool fade_in = std::exchange(source.fade_in, false);
  std::int32_t s = 0;
  for (std::size_t i = 0; i < count; ++i) {
    s = queue[i];
    if (fade_in && i < kFade) {
      s = s * static_cast<std::int32_t>(i) / static_cast<std::int32_t>(kFade);
    }
    // A partial frame of at least 96 samples fades out over its own end: with 300 queued, samples
    // 204 to 299 ramp down. The size check also keeps `count - kFade` from wrapping below zero.
    if (queued >= kFade && queued < kFrameSamples && i >= count - kFade) {
      s = s * static_cast<std::int32_t>(count - i) / static_cast<std::int32_t>(kFade);
    }
    acc[i] += scaled(s, volume);
  }
  // Kept after the fades but before the volume, which is applied again whenever a ramp starts from
  // it.
  source.last = static_cast<std::int16_t>(s);
  source.played = true;
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
  if (queued >= kFrameSamples) {
    return;
  }
  // The missing rest of the frame counts as inserted: 300 queued samples add 180.
  source.inserted += kFrameSamples - count;
  // Too short to fade within itself, so a ramp from its last sample follows it.
  if (queued < kFade) {
    std::int32_t x = source.last;
    for (std::size_t j = 0; j < kFade && count + j < kFrameSamples; ++j) {
      acc[count + j] +=
          scaled(x * static_cast<std::int32_t>(kFade - j) / static_cast<std::int32_t>(kFade), volume);
    }
  }
  underrun(source);
}

}  // namespace brelk::audio_engine
