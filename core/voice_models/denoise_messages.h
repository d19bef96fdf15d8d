#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/voice_models/rnnoise.h"
#include "core/voice_models/spsc_channel.h"

// What the capture side and the denoise thread exchange: one request per frame, chunks of processed
// audio and an end marker per request back, and a record of single-word fields both read without a lock.
namespace brelk::voice_models {

// Worker kinds: the byte the capture side hands to the voice worker for each frame.
inline constexpr std::uint8_t kKindMumbleRnnoise = 0;
inline constexpr std::uint8_t kKindRnnoise = 1;
inline constexpr std::uint8_t kKindNsnet2 = 2;
inline constexpr std::uint8_t kKindDpdfnet2 = 3;
inline constexpr std::uint8_t kNoNetwork = 255;

inline constexpr std::size_t kMaxChunk = 512;

struct DenoiseRequest {
  std::uint64_t generation = 0;
  std::uint8_t kind = 0;
  std::uint64_t frame_index = 0;
  std::array<float, kFrame> samples{};
};

struct DenoiseResult {
  bool end_marker = false;
  std::uint64_t frame_index = 0;  // end marker: the request it closes
  // A chunk:
  std::array<float, kMaxChunk> samples{};
  std::size_t count = 0;
  bool has_probability = false;
  float probability = 0;
  std::uint64_t generation = 0;
  std::uint64_t position = 0;  // absolute sample position of the first sample
};

// Each field has one writer (`failed` has two, with the same meaning); readers tolerate stale values.
struct DenoiseShared {
  std::atomic<std::uint64_t> generation{0};
  std::atomic<std::uint64_t> latest_index{0};
  std::atomic<std::uint64_t> start_index{0};
  std::atomic<std::uint64_t> produced{0};
  std::atomic<std::uint64_t> processing{0};
  std::atomic<std::uint64_t> failed{0};
  std::atomic<std::uint64_t> slow{0};
  std::atomic<std::uint64_t> mean_us{0};
  // Requests the capture side queued and those the thread has ended: their difference is its backlog.
  std::atomic<std::uint64_t> queued{0};
  std::atomic<std::uint64_t> ended{0};
};

inline constexpr std::size_t kRequestCapacity = 8;
inline constexpr std::size_t kResultCapacity = 64;

using RequestChannel = SpscChannel<DenoiseRequest, kRequestCapacity>;
using ResultChannel = SpscChannel<DenoiseResult, kResultCapacity>;

// What both threads hold: the channels and the shared record.
struct DenoiseLink {
  RequestChannel requests;
  ResultChannel results;
  DenoiseShared shared;
};

}  // namespace brelk::voice_models
