/*
 * Takes denoise requests one at a time, brings each frame to a working level, runs it through
 * RNNoise or a model, and sends the result back at its original level. A request is first checked
 * for staleness, then matched to the back end of its kind, which restarts unless the frame
 * directly follows the previous one. Chunks go out before the request's end marker, and that
 * marker is sent on failure too. A failure marks the whole generation, so its later requests are
 * closed without work.
 */
#include "core/voice_models/denoise_worker.h"

#include <time.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace brelk::voice_models {
namespace {

constexpr std::uint64_t kStaleFrames = 8;
// Bits of the SSE control register: 15 turns denormal results into zero, 6 reads denormal inputs
// as zero.
constexpr unsigned kFlushToZeroBits = (1U << 15) | (1U << 6);

std::optional<double> thread_cpu_us() {
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) {
    return std::nullopt;
  }
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

bool is_rnnoise(std::uint8_t kind) {
  return kind == kKindMumbleRnnoise || kind == kKindRnnoise;
}

}  // namespace

DenoiseWorkerLoop::DenoiseWorkerLoop(DenoiseLink& link, ModelSource& models) : link_(link), models_(models) {}

bool DenoiseWorkerLoop::stale(const DenoiseRequest& request) const {
  const DenoiseShared& shared = link_.shared;
  std::uint64_t latest = shared.latest_index.load();
  // Unsigned, so a latest index that reads lower than the frame must give 0 rather than wrap. With
  // latest at 20, frame 12 is 8 behind and dropped, while 13 still runs.
  std::uint64_t behind = latest > request.frame_index ? latest - request.frame_index : 0;
  return request.generation != shared.generation.load() || behind >= kStaleFrames ||
         request.generation == shared.slow.load() || request.generation == shared.failed.load();
}

void DenoiseWorkerLoop::end(const DenoiseRequest& request) {
  DenoiseResult marker;
  marker.end_marker = true;
  marker.frame_index = request.frame_index;
  link_.results.send(std::move(marker));
  // Counted whether or not the channel took the marker, so the backlog still goes down.
  link_.shared.ended.fetch_add(1);
}

bool DenoiseWorkerLoop::reset(Backend& backend, const DenoiseRequest& request) {
  if (is_rnnoise(backend.kind)) {
    backend.rnnoise =
        Rnnoise::create(backend.kind == kKindRnnoise ? RnnoiseWeights::small : RnnoiseWeights::large);
    if (!backend.rnnoise) {
      return false;
    }
  } else if (!backend.model->reset()) {
    return false;
  }
  // Chunk positions count from this frame. The peak and loudness maxima and the timing mean also
  // start over, so a run is not shaped by earlier audio.
  backend.base_index = request.frame_index;
  backend.gains.fill(1.0F);
  backend.peak_max = 0;
  backend.rms_max = 0;
  timed_ = 0;
  mean_ = 0;
  return true;
}

void DenoiseWorkerLoop::handle(const DenoiseRequest& request) {
  DenoiseShared& shared = link_.shared;
  // The kind test also guards the index into `backends_`, which has four slots; kNoNetwork ends
  // here. Forgetting the previous frame makes the next one that runs start with a reset.
  if (stale(request) || request.kind > kKindDpdfnet2) {
    has_previous_ = false;
    end(request);
    return;
  }
  std::optional<Backend>& slot = backends_[request.kind];
  bool fresh = false;
  if (!slot) {
    Backend created;
    created.kind = request.kind;
    if (is_rnnoise(request.kind)) {
      created.rnnoise =
          Rnnoise::create(request.kind == kKindRnnoise ? RnnoiseWeights::small : RnnoiseWeights::large);
    } else if (auto model = models_.create(request.kind)) {
      created.model = std::move(*model);
    }
    if (!created.rnnoise && !created.model) {
      // The slot stays empty, so a request of a later generation tries to create the back end
      // again.
      shared.failed.store(request.generation);
      has_previous_ = false;
      end(request);
      return;
    }
    slot = std::move(created);
    fresh = true;
  }
  Backend& backend = *slot;
  // After frame 7, frame 8 of the same generation continues the run; frame 9 would restart it.
  bool continues = !fresh && has_previous_ && previous_ok_ && request.generation == previous_generation_ &&
                   request.frame_index == previous_index_ + 1;
  has_previous_ = true;
  previous_generation_ = request.generation;
  previous_index_ = request.frame_index;
  // Stays false through the failure returns below and is set again once the frame has been
  // processed.
  previous_ok_ = false;
  // A new back end passes through here too: its gains are zero until reset fills them with 1, and
  // process divides by them.
  if (!continues) {
    if (!reset(backend, request)) {
      shared.failed.store(request.generation);
      end(request);
      return;
    }
    // Recorded once on entering a generation; later restarts within it leave the start index
    // alone.
    if (in_generation_ != request.generation) {
      shared.start_index.store(shared.latest_index.load());
      in_generation_ = request.generation;
    }
    shared.processing.store(request.generation);
  }

  auto wall_start = std::chrono::steady_clock::now();
  std::optional<double> cpu_start = thread_cpu_us();
  auto processed = process(backend, request);
  std::optional<double> cpu_end = thread_cpu_us();
  // CPU time leaves out periods when the thread was not running. The wall clock stands in if
  // either reading failed.
  double cost =
      cpu_start && cpu_end
          ? *cpu_end - *cpu_start
          : std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall_start).count();

  if (!processed) {
    shared.failed.store(request.generation);
    end(request);
    return;
  }
  previous_ok_ = true;
  timed_ += 1;
  // A plain mean for the first 100 frames, after which each new cost weighs 1/100. Costs of 200
  // and 400 give 200, then 200 + 200 / 2 = 300.
  mean_ += (cost - mean_) / static_cast<double>(std::min<std::uint64_t>(timed_, 100));
  double rounded = std::round(mean_);
  // Converting a double outside the integer's range is undefined, so both ends are cut off first.
  shared.mean_us.store(rounded <= 0 ? 0
                       : rounded >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())
                           ? std::numeric_limits<std::uint64_t>::max()
                           : static_cast<std::uint64_t>(rounded));
  bool sent = false;
  for (DenoiseResult& chunk : *processed) {
    // The send stands left of ||, so an earlier success does not skip later chunks.
    sent = link_.results.send(std::move(chunk)) || sent;
  }
  if (sent) {
    shared.produced.store(request.generation);
  }
  end(request);
}

std::expected<std::vector<DenoiseResult>, std::string> DenoiseWorkerLoop::process(
    Backend& backend, const DenoiseRequest& request) {
  float peak = 0;
  double squares = 0;
  for (float s : request.samples) {
    peak = std::max(peak, std::abs(s));
    squares += static_cast<double>(s) * s;
  }
  // Both maxima can only grow within a run, so the gain can fall but not rise until the next
  // reset.
  backend.peak_max = std::max(backend.peak_max, peak);
  backend.rms_max = std::max(backend.rms_max, static_cast<float>(std::sqrt(squares / kFrame)));
  // A loudness of 0.01 asks for 5, and a peak of 0.3 then limits it to 3. Silence gets the upper
  // bound, thanks to the floor under the divisor. The peak limit comes after the clamp and may go
  // below 1: a peak of 1.2 gives 0.75.
  float gain = std::clamp(0.05F / std::max(backend.rms_max, 0.00001F), 1.0F, 31.622776F);
  float peak_term = 0.9F / std::max(backend.peak_max, 0.00001F);
  if (!std::isnan(peak_term)) {
    gain = std::min(gain, peak_term);
  }
  // Kept by frame because output can belong to an earlier frame than the one being processed; the
  // ring holds 128 frames.
  backend.gains[request.frame_index % 128] = gain;
  std::array<float, kFrame> scaled{};
  for (std::size_t i = 0; i < kFrame; ++i) {
    scaled[i] = request.samples[i] * gain;
  }

  std::vector<Chunk> chunks;
  bool has_probability = false;
  if (backend.rnnoise) {
    std::array<float, kFrame> in{};
    std::array<float, kFrame> out{};
    for (std::size_t i = 0; i < kFrame; ++i) {
      // RNNoise works on floats in the 16-bit sample range, so samples are scaled up here and back
      // down afterwards.
      in[i] = scaled[i] * 32768.0F;
    }
    backend.probability = backend.rnnoise->process(in, out);
    Chunk chunk;
    // Cast to signed before subtracting: the first frame of a run lands at -960, and the loop
    // below skips it.
    chunk.position = static_cast<std::int64_t>((request.frame_index - backend.base_index) * kFrame) - 960;
    chunk.samples.resize(kFrame);
    for (std::size_t i = 0; i < kFrame; ++i) {
      chunk.samples[i] = out[i] * (1.0F / 32768.0F);
    }
    chunks.push_back(std::move(chunk));
    has_probability = true;
  } else {
    auto stepped = backend.model->step(scaled);
    if (!stepped) {
      return std::unexpected(stepped.error());
    }
    chunks = std::move(*stepped);
  }

  std::vector<DenoiseResult> results;
  for (const Chunk& chunk : chunks) {
    if (chunk.position < 0) {
      continue;
    }
    DenoiseResult result;
    result.generation = request.generation;
    result.position = static_cast<std::uint64_t>(chunk.position) + backend.base_index * kFrame;
    result.count = std::min(chunk.samples.size(), kMaxChunk);
    result.has_probability = has_probability;
    result.probability = backend.probability;
    for (std::size_t i = 0; i < result.count; ++i) {
      // Divides by the gain of the frame this sample belongs to, found from its absolute position,
      // not by the current gain.
      float s = chunk.samples[i] / backend.gains[((result.position + i) / kFrame) % 128];
      // One such sample fails the whole frame: none of its chunks are sent, and handle marks the
      // generation failed.
      if (!std::isfinite(s)) {
        return std::unexpected(std::string("non-finite model output"));
      }
      result.samples[i] = s;
    }
    results.push_back(std::move(result));
  }
  return results;
}

void run_denoise_worker(DenoiseLink& link, ModelSource& models, bool flush_to_zero) {
  unsigned previous_mode = _mm_getcsr();
  if (flush_to_zero) {
    _mm_setcsr(previous_mode | kFlushToZeroBits);
  }
  {
    // The inner scope destroys the loop and its back ends before the thread's floating-point mode
    // is put back.
    DenoiseWorkerLoop loop(link, models);
    while (auto request = link.requests.receive()) {
      loop.handle(*request);
    }
  }
  if (flush_to_zero) {
    _mm_setcsr(previous_mode);
  }
}

}  // namespace brelk::voice_models
