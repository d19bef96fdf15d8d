#include "core/audio/bench_wav.h"

#include <cstring>

#include "base/fs/atomic_file.h"

namespace brelk::audio_engine {
namespace {

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

bool id_at(std::span<const std::uint8_t> b, std::size_t at, const char* id) {
  return std::memcmp(b.data() + at, id, 4) == 0;
}

std::vector<std::int16_t> mono_of(std::span<const std::uint8_t> body, std::uint16_t channels) {
  std::size_t samples = body.size() / 2;
  std::vector<std::int16_t> out;
  out.reserve(samples / channels);
  for (std::size_t at = 0; at + channels <= samples; at += channels) {
    std::int32_t sum = 0;
    for (std::size_t c = 0; c < channels; ++c) {
      sum += static_cast<std::int16_t>(u16_at(body, (at + c) * 2));
    }
    out.push_back(static_cast<std::int16_t>(sum / static_cast<std::int32_t>(channels)));
  }
  return out;
}

}  // namespace

Result<std::vector<std::int16_t>> parse_bench_wav(std::span<const std::uint8_t> bytes,
                                                  const std::string& path) {
  if (bytes.size() < 12 || !id_at(bytes, 0, "RIFF") || !id_at(bytes, 8, "WAVE")) {
    return fail(path + ": not a WAV file");
  }
  if (bytes.size() < 20) {
    return fail(path + ": no audio data");
  }
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::size_t size = u32_at(bytes, at + 4);
    std::size_t body_at = at + 8;
    std::span<const std::uint8_t> body = bytes.subspan(body_at, std::min(size, bytes.size() - body_at));
    if (id_at(bytes, at, "fmt ") && body.size() >= 16) {
      channels = u16_at(body, 2);
      rate = u32_at(body, 4);
      bits = u16_at(body, 14);
    } else if (id_at(bytes, at, "data")) {
      if (bits != 16 || rate != 48000 || channels == 0) {
        return fail(path + ": need 16-bit PCM at 48 kHz");
      }
      return mono_of(body, channels);
    }
    at = body_at + size + (size % 2);
  }
  return fail(path + ": no audio data");
}

Result<std::vector<std::int16_t>> read_bench_wav(const std::string& path) {
  auto content = fs::read_file(path);
  if (!content) {
    return fail(content.error().context("read " + path));
  }
  return parse_bench_wav(std::span(reinterpret_cast<const std::uint8_t*>(content->data()), content->size()),
                         path);
}

}  // namespace brelk::audio_engine
