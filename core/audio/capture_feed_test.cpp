#include "core/audio/capture_feed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/audio/sample_convert.h"

namespace brelk::audio_engine {
namespace {

using audio::SampleFormat;

template <typename T>
std::vector<std::byte> bytes_of(std::vector<T> values) {
  std::vector<std::byte> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

template <typename T>
std::int16_t converted(SampleFormat format, T value) {
  std::int16_t out = 123;
  to_i16(format, bytes_of(std::vector<T>{value}), std::span(&out, 1));
  return out;
}

TEST(SampleConversion, EveryDeviceFormatToSixteenBits) {
  EXPECT_EQ(converted(SampleFormat::f32, 1.0F), 32767);
  EXPECT_EQ(converted(SampleFormat::f32, -1.0F), -32768);
  EXPECT_EQ(converted(SampleFormat::f32, -0.00002F), 0);
  EXPECT_EQ(converted(SampleFormat::f64, 2.0), 32767);
  EXPECT_EQ(converted(SampleFormat::i32, std::int32_t{-65536}), -1);
  EXPECT_EQ(converted(SampleFormat::i16, std::int16_t{-1234}), -1234);
  EXPECT_EQ(converted(SampleFormat::u8, std::uint8_t{128}), 0);
  EXPECT_EQ(converted(SampleFormat::u8, std::uint8_t{0}), -32768);
  EXPECT_EQ(converted(SampleFormat::u16, std::uint16_t{65535}), 32767);
}

TEST(SampleConversion, SixteenBitsToEveryDeviceFormat) {
  std::int16_t s = -16384;
  struct Case {
    SampleFormat format;
    double expected;
  };
  for (auto [format, expected] : {Case{SampleFormat::i16, -16384}, Case{SampleFormat::i32, -16384.0 * 65536},
                                  Case{SampleFormat::u16, 16384}, Case{SampleFormat::u8, 64},
                                  Case{SampleFormat::f32, -0.5}, Case{SampleFormat::f64, -0.5}}) {
    std::vector<std::byte> out(audio::bytes_per_sample(format));
    from_i16(format, std::span(&s, 1), out);
    double got = 0;
    switch (format) {
      case SampleFormat::i16:
        got = *reinterpret_cast<std::int16_t*>(out.data());
        break;
      case SampleFormat::i32:
        got = *reinterpret_cast<std::int32_t*>(out.data());
        break;
      case SampleFormat::u16:
        got = *reinterpret_cast<std::uint16_t*>(out.data());
        break;
      case SampleFormat::u8:
        got = *reinterpret_cast<std::uint8_t*>(out.data());
        break;
      case SampleFormat::f32:
        got = *reinterpret_cast<float*>(out.data());
        break;
      default:
        got = *reinterpret_cast<double*>(out.data());
        break;
    }
    EXPECT_EQ(got, expected) << audio::format_name(format);
  }
}

TEST(CaptureFeed, RefusesFormatsThatCannotBeFramed) {
  EXPECT_FALSE(CaptureFeed::create(99, 1, [](Frame&) {}));
  EXPECT_FALSE(CaptureFeed::create(48000, 0, [](Frame&) {}));
}

TEST(CaptureFeed, FramesFromSmallCallbacksAtTheEngineRate) {
  int frames = 0;
  auto feed = CaptureFeed::create(48000, 1, [&](Frame& f) {
    ++frames;
    EXPECT_EQ(f[0], 7);
  });
  ASSERT_TRUE(feed);
  std::vector<std::int16_t> hundred(100, 7);
  for (int i = 0; i < 4; ++i) {
    feed->push_samples(hundred);
  }
  EXPECT_EQ(frames, 0);
  feed->push_samples(hundred);
  EXPECT_EQ(frames, 1);
}

// Every format, rate and channel count comes out as whole 480-sample frames of the same tone.
TEST(CaptureFeed, ResamplesAndMixesDownEveryFormatTo480SampleFrames) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t channels;
    SampleFormat format;
  };
  for (auto [rate, channels, format] :
       {Case{44100, 2, SampleFormat::f32}, Case{16000, 1, SampleFormat::i16},
        Case{96000, 6, SampleFormat::i32}, Case{48000, 2, SampleFormat::u16},
        Case{22050, 1, SampleFormat::u8}, Case{32000, 2, SampleFormat::f64}}) {
    std::vector<Frame> frames;
    auto feed = CaptureFeed::create(rate, channels, [&](Frame& f) { frames.push_back(f); });
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->block_samples(), rate / 100 * channels);
    std::vector<std::int16_t> pcm;
    for (std::uint32_t i = 0; i < rate; ++i) {  // one second of 1 kHz at half scale
      auto s = static_cast<std::int16_t>(16384 * std::sin(2 * std::numbers::pi * 1000 * i / rate));
      pcm.insert(pcm.end(), channels, s);
    }
    std::vector<std::byte> device(pcm.size() * audio::bytes_per_sample(format));
    from_i16(format, pcm, device);
    std::size_t split = pcm.size() / 3 * audio::bytes_per_sample(format);  // callbacks carry whole samples
    feed->push(format, std::span(device).first(split));
    feed->push(format, std::span(device).subspan(split));
    ASSERT_EQ(frames.size(), 100u) << rate;
    float db = level_db(frames[50]);
    EXPECT_NEAR(db, -9.0F, 0.6F) << rate << " Hz " << audio::format_name(format);
  }
}

}  // namespace
}  // namespace brelk::audio_engine
