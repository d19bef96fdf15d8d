/*
 * Describes sample formats and converts blocks of samples between a stream's format and the one it
 * travels in. wire_format picks the carrier and both converters must agree with it: each format it
 * maps to another has its own case in them, while the default case is a plain copy. No state is
 * kept between calls.
 */
#include "platform/audio/sample_format.h"

#include <cstring>

namespace brelk::audio {

std::string_view format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::i16:
      return "I16";
    case SampleFormat::i32:
      return "I32";
    case SampleFormat::u8:
      return "U8";
    case SampleFormat::u16:
      return "U16";
    case SampleFormat::f32:
      return "F32";
    case SampleFormat::f64:
      return "F64";
    case SampleFormat::i24:
      return "I24";
    case SampleFormat::unknown:
      break;
  }
  // Reached for unknown and for a value outside the enumerators. With no default label, a compiler
  // can warn when a new format has no case.
  return "Unknown";
}

bool is_stream_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::i16:
    case SampleFormat::i32:
    case SampleFormat::u8:
    case SampleFormat::u16:
    case SampleFormat::f32:
    case SampleFormat::f64:
      return true;
    case SampleFormat::i24:
    case SampleFormat::unknown:
      break;
  }
  return false;
}

std::size_t bytes_per_sample(SampleFormat format) {
  switch (format) {
    case SampleFormat::u8:
      return 1;
    case SampleFormat::i16:
    case SampleFormat::u16:
      return 2;
    case SampleFormat::i24:
      return 3;
    case SampleFormat::i32:
    case SampleFormat::f32:
      return 4;
    case SampleFormat::f64:
      return 8;
    case SampleFormat::unknown:
      break;
  }
  return 0;
}

SampleFormat wire_format(SampleFormat wanted) {
  switch (wanted) {
    case SampleFormat::u16:
      return SampleFormat::i16;
    case SampleFormat::f64:
      return SampleFormat::f32;
    default:
      return wanted;
  }
}

void wire_to_stream(SampleFormat format, std::span<const std::byte> from, std::span<std::byte> to,
                    std::size_t samples) {
  switch (format) {
    case SampleFormat::u16:
      for (std::size_t i = 0; i < samples; ++i) {
        auto s = load_sample<std::int16_t>(from.data() + 2 * i);
        // Flipping the top bit adds 32768 modulo 65536, which keeps the order of the values:
        // -32768 becomes 0, 0 becomes 32768 and 32767 becomes 65535.
        store_sample<std::uint16_t>(to.data() + 2 * i,
                                    static_cast<std::uint16_t>(static_cast<std::uint16_t>(s) ^ 0x8000u));
      }
      return;
    case SampleFormat::f64:
      for (std::size_t i = 0; i < samples; ++i) {
        // Each sample grows from 4 to 8 bytes, so the two spans must not overlap: writing sample 0
        // would overwrite sample 1 before it is read.
        store_sample<double>(to.data() + 8 * i, static_cast<double>(load_sample<float>(from.data() + 4 * i)));
      }
      return;
    default:
      // Both spans must hold at least this many bytes. For unknown the size is 0 and nothing is
      // copied.
      std::memcpy(to.data(), from.data(), samples * bytes_per_sample(format));
      return;
  }
}

void stream_to_wire(SampleFormat format, std::span<const std::byte> from, std::span<std::byte> to,
                    std::size_t samples) {
  switch (format) {
    case SampleFormat::u16:
      for (std::size_t i = 0; i < samples; ++i) {
        auto u = load_sample<std::uint16_t>(from.data() + 2 * i);
        store_sample<std::int16_t>(to.data() + 2 * i,
                                   static_cast<std::int16_t>(static_cast<std::uint16_t>(u ^ 0x8000u)));
      }
      return;
    case SampleFormat::f64:
      for (std::size_t i = 0; i < samples; ++i) {
        // Narrowing rounds, so a double survives the trip only if a float can hold it: 0.5 does,
        // 0.1 does not.
        store_sample<float>(to.data() + 4 * i, static_cast<float>(load_sample<double>(from.data() + 8 * i)));
      }
      return;
    default:
      std::memcpy(to.data(), from.data(), samples * bytes_per_sample(format));
      return;
  }
}

}  // namespace brelk::audio
