#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace brelk::audio {

// Sample formats by the names the engine's messages use. The first six can be asked of a stream; the
// others only appear as a device's own format.
enum class SampleFormat : std::uint8_t { i16, i32, u8, u16, f32, f64, i24, unknown };

std::string_view format_name(
    SampleFormat format);  // "I16", "I32", "U8", "U16", "F32", "F64", "I24", "Unknown"
bool is_stream_format(SampleFormat format);
std::size_t bytes_per_sample(SampleFormat format);  // 0 for unknown; 3 for packed I24

// The format a stream of `wanted` is carried in on the wire, and the lossless conversions between the
// two. U16 travels as signed 16-bit with the top bit flipped; F64 travels as 32-bit float.
SampleFormat wire_format(SampleFormat wanted);

// `from` holds `samples` samples in wire_format(format); `to` gets them in `format`.
void wire_to_stream(SampleFormat format, std::span<const std::byte> from, std::span<std::byte> to,
                    std::size_t samples);
// The other way round.
void stream_to_wire(SampleFormat format, std::span<const std::byte> from, std::span<std::byte> to,
                    std::size_t samples);

// One sample of type T read from, or written to, bytes of any alignment in the machine's byte order.
template <typename T>
T load_sample(const std::byte* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

template <typename T>
void store_sample(std::byte* p, T value) {
  std::memcpy(p, &value, sizeof(T));
}

}  // namespace brelk::audio
