/*
 * Converts between device sample bytes and 16-bit samples, one format switch per direction. Both
 * functions stop at the shorter of input and output and leave the remainder of the output
 * untouched, as they do all of it when the format has width 0.
 */
#include "core/audio/sample_convert.h"

#include <algorithm>
#include <cstring>

namespace brelk::audio_engine {
namespace {

using audio::load_sample;
using audio::SampleFormat;
using audio::store_sample;

template <typename F>
std::int16_t float_to_i16(F x) {
  // Full scale is uneven: 1.0 scales to 32768 and is cut to 32767, while -1.0 gives exactly
  // -32768.
  F scaled = std::clamp<F>(x * F(32768.0), F(-32768.0), F(32767.0));
  // NaN is the one value unequal to itself. It has to be caught before the cast, which is
  // undefined for it.
  if (scaled != scaled) {  // NaN
    return 0;
  }
  return static_cast<std::int16_t>(scaled);  // truncates toward zero
}

}  // namespace

void to_i16(SampleFormat format, std::span<const std::byte> bytes, std::span<std::int16_t> out) {
  std::size_t width = audio::bytes_per_sample(format);
  std::size_t count = width == 0 ? 0 : std::min(out.size(), bytes.size() / width);
  const std::byte* p = bytes.data();
  for (std::size_t i = 0; i < count; ++i, p += width) {
    switch (format) {
      case SampleFormat::i16:
        out[i] = load_sample<std::int16_t>(p);
        break;
      case SampleFormat::i32:
        // Keeps the upper half, so 0x12345678 becomes 0x1234.
        out[i] = static_cast<std::int16_t>(load_sample<std::int32_t>(p) >> 16);
        break;
      case SampleFormat::u16:
        // Flipping the top bit moves the midpoint to zero: 0x8000 gives 0, 0 gives -32768 and
        // 0xFFFF gives 32767.
        out[i] = static_cast<std::int16_t>(load_sample<std::uint16_t>(p) ^ 0x8000U);
        break;
      case SampleFormat::u8:
        // 128 gives 0, 0 gives -32768 and 255 gives 32512.
        out[i] = static_cast<std::int16_t>((static_cast<int>(load_sample<std::uint8_t>(p)) - 128) * 256);
        break;
      case SampleFormat::f32:
        out[i] = float_to_i16(load_sample<float>(p));
        break;
      case SampleFormat::f64:
        out[i] = float_to_i16(load_sample<double>(p));
        break;
      default:
        out[i] = 0;
        break;
    }
  }
}

void from_i16(SampleFormat format, std::span<const std::int16_t> in, std::span<std::byte> bytes) {
  std::size_t width = audio::bytes_per_sample(format);
  std::size_t count = width == 0 ? 0 : std::min(in.size(), bytes.size() / width);
  std::byte* p = bytes.data();
  for (std::size_t i = 0; i < count; ++i, p += width) {
    std::int16_t s = in[i];
    switch (format) {
      case SampleFormat::i16:
        store_sample(p, s);
        break;
      case SampleFormat::i32:
        // Both extremes still fit 32 bits: -32768 gives exactly the lowest value and 32767 gives
        // 2147418112.
        store_sample(p, static_cast<std::int32_t>(s) * 65536);
        break;
      case SampleFormat::u16:
        store_sample(p, static_cast<std::uint16_t>(s + 32768));
        break;
      case SampleFormat::u8:
        // The low 8 bits are lost: 32767 becomes 255, -32768 becomes 0 and -1 becomes 127.
        store_sample(p, static_cast<std::uint8_t>((s >> 8) + 128));
        break;
      case SampleFormat::f32:
        // Dividing by a power of two is exact here, so float_to_i16 gets the same sample back.
        store_sample(p, static_cast<float>(s) / 32768.0F);
        break;
      case SampleFormat::f64:
        store_sample(p, static_cast<double>(s) / 32768.0);
        break;
      default:
        break;
    }
  }
}

}  // namespace brelk::audio_engine
