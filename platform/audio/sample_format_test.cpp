/*
 * Checks the sample format tables and the conversions on small hand-written blocks. bytes_of turns
 * numbers into raw bytes for the converters and values_of turns results back, so expectations read
 * as numbers. The U16 and F64 tests also convert back and compare with the bytes they began with.
 */
#include "platform/audio/sample_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace brelk::audio {
namespace {

TEST(SampleFormat, NamesAndSizes) {
  struct Case {
    SampleFormat format;
    std::string_view name;
    std::size_t bytes;
    bool stream;
  };
  // One row per enumerator, so a new format needs a row here. The last two are the ones a stream
  // cannot be asked for.
  for (const Case& c :
       {Case{SampleFormat::i16, "I16", 2, true}, Case{SampleFormat::i32, "I32", 4, true},
        Case{SampleFormat::u8, "U8", 1, true}, Case{SampleFormat::u16, "U16", 2, true},
        Case{SampleFormat::f32, "F32", 4, true}, Case{SampleFormat::f64, "F64", 8, true},
        Case{SampleFormat::i24, "I24", 3, false}, Case{SampleFormat::unknown, "Unknown", 0, false}}) {
    EXPECT_EQ(format_name(c.format), c.name);
    EXPECT_EQ(bytes_per_sample(c.format), c.bytes) << c.name;
    EXPECT_EQ(is_stream_format(c.format), c.stream) << c.name;
  }
}

TEST(SampleFormat, WireFormats) {
  EXPECT_EQ(wire_format(SampleFormat::u16), SampleFormat::i16);
  EXPECT_EQ(wire_format(SampleFormat::f64), SampleFormat::f32);
  for (SampleFormat f : {SampleFormat::i16, SampleFormat::i32, SampleFormat::u8, SampleFormat::f32}) {
    EXPECT_EQ(wire_format(f), f);
  }
}

template <typename T>
std::vector<std::byte> bytes_of(const std::vector<T>& values) {
  std::vector<std::byte> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

// The byte count must be a multiple of sizeof(T), because the element count is rounded down while
// the copy takes all the bytes.
template <typename T>
std::vector<T> values_of(const std::vector<std::byte>& bytes) {
  std::vector<T> out(bytes.size() / sizeof(T));
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

TEST(SampleFormat, U16TravelsAsSignedWithTheTopBitFlipped) {
  // The ends of the range and the neighbours of zero, where a wrong offset or sign would show.
  auto wire = bytes_of<std::int16_t>({-32768, -1, 0, 1, 32767});
  std::vector<std::byte> stream(wire.size());
  wire_to_stream(SampleFormat::u16, wire, stream, 5);
  EXPECT_EQ(values_of<std::uint16_t>(stream), (std::vector<std::uint16_t>{0, 32767, 32768, 32769, 65535}));
  std::vector<std::byte> back(wire.size());
  stream_to_wire(SampleFormat::u16, stream, back, 5);
  EXPECT_EQ(back, wire);
}

TEST(SampleFormat, F64TravelsAsF32) {
  // Zero and powers of two are exact in both types, so comparing with plain equality is sound.
  auto wire = bytes_of<float>({-1.0f, -0.25f, 0.0f, 0.5f, 1.0f});
  std::vector<std::byte> stream(5 * sizeof(double));
  wire_to_stream(SampleFormat::f64, wire, stream, 5);
  EXPECT_EQ(values_of<double>(stream), (std::vector<double>{-1.0, -0.25, 0.0, 0.5, 1.0}));
  std::vector<std::byte> back(wire.size());
  stream_to_wire(SampleFormat::f64, stream, back, 5);
  EXPECT_EQ(back, wire);
}

TEST(SampleFormat, NativeWireFormatsAreCopied) {
  // The last two values need more than 16 bits, so a copy of too few bytes per sample would show.
  auto wire = bytes_of<std::int32_t>({-7, 65536, 2147483647});
  std::vector<std::byte> stream(wire.size());
  wire_to_stream(SampleFormat::i32, wire, stream, 3);
  EXPECT_EQ(stream, wire);
}

}  // namespace
}  // namespace brelk::audio
