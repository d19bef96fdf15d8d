/*
 * Builds a WAV file in memory by appending the header fields byte by byte in little-endian order
 * and then the samples.
 */
#include "core/audio/wav.h"

#include <cstring>
#include <string_view>

namespace brelk::audio_engine {
namespace {

// Lowest byte first, whatever the host's order: 96036 becomes 24 77 01 00 in hex.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_tag(std::vector<std::uint8_t>& out, std::string_view tag) {
  out.insert(out.end(), tag.begin(), tag.end());
}

}  // namespace

std::vector<std::uint8_t> encode_wav(std::span<const std::int16_t> samples) {
  auto data = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + data);
  put_tag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36, plus the data. With no
  // samples it is just 36.
  put_u32(out, data + 36);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1);      // PCM
  put_u16(out, 1);      // mono
  put_u32(out, 48000);  // rate
  put_u32(out, 96000);  // bytes per second
  put_u16(out, 2);      // block align
  put_u16(out, 16);     // bits per sample
  put_tag(out, "data");
  put_u32(out, data);
  for (std::int16_t s : samples) {
    put_u16(out, static_cast<std::uint16_t>(s));
  }
  return out;
}

}  // namespace brelk::audio_engine
