#include "core/audio/bench_wav.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelk::audio_engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
}
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

Bytes chunk(const char* id, const Bytes& body) {
  Bytes b(id, id + 4);
  put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) {
    b.push_back(0);
  }
  return b;
}

Bytes fmt(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Bytes b;
  put16(b, 1);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * channels * bits / 8);
  put16(b, static_cast<std::uint16_t>(channels * bits / 8));
  put16(b, bits);
  return b;
}

Bytes samples(std::initializer_list<std::int16_t> values) {
  Bytes b;
  for (auto v : values) {
    put16(b, static_cast<std::uint16_t>(v));
  }
  return b;
}

Bytes riff(std::initializer_list<Bytes> chunks) {
  Bytes body{'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) {
    body.insert(body.end(), c.begin(), c.end());
  }
  Bytes b{'R', 'I', 'F', 'F'};
  put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

TEST(BenchWav, ReadsSixteenBitPcmAt48kHzAsMono) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::int16_t> mono;
  };
  const Case cases[] = {
      {"mono", riff({chunk("fmt ", fmt(1, 48000, 16)), chunk("data", samples({1, -2, 300}))}), {1, -2, 300}},
      {"stereo averaged toward zero",
       riff({chunk("fmt ", fmt(2, 48000, 16)), chunk("data", samples({3, -4, 8, 9}))}),
       {0, 8}},
      {"a LIST chunk first",
       riff({chunk("LIST", Bytes(5, 'x')), chunk("fmt ", fmt(1, 48000, 16)), chunk("data", samples({7}))}),
       {7}},
      {"an incomplete last group and an odd byte",
       riff({chunk("fmt ", fmt(2, 48000, 16)), chunk("data",
                                                     [] {
                                                       Bytes b = samples({10, 20, 30});
                                                       b.push_back(1);
                                                       return b;
                                                     }())}),
       {15}},
      {"a later fmt wins",
       riff(
           {chunk("fmt ", fmt(1, 44100, 16)), chunk("fmt ", fmt(1, 48000, 16)), chunk("data", samples({5}))}),
       {5}},
  };
  for (const auto& c : cases) {
    auto read = parse_bench_wav(c.file, "x.wav");
    ASSERT_TRUE(read.has_value()) << c.what << ": " << read.error().message();
    EXPECT_EQ(*read, c.mono) << c.what;
  }
}

TEST(BenchWav, RefusesWhatIsNotThatFormat) {
  struct Case {
    Bytes file;
    std::string error;
  };
  const Case cases[] = {
      {Bytes{'R', 'I', 'F', 'F'}, "b.wav: not a WAV file"},
      {Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0, 0, 0, 0, 0, 0, 0},
       "b.wav: not a WAV file"},
      {riff({}), "b.wav: no audio data"},
      {riff({chunk("fmt ", fmt(1, 48000, 16))}), "b.wav: no audio data"},
      {riff({chunk("fmt ", fmt(1, 48000, 8)), chunk("data", samples({1}))}),
       "b.wav: need 16-bit PCM at 48 kHz"},
      {riff({chunk("fmt ", fmt(1, 44100, 16)), chunk("data", samples({1}))}),
       "b.wav: need 16-bit PCM at 48 kHz"},
      {riff({chunk("data", samples({1}))}), "b.wav: need 16-bit PCM at 48 kHz"},
  };
  for (const auto& c : cases) {
    auto read = parse_bench_wav(c.file, "b.wav");
    ASSERT_FALSE(read.has_value()) << c.error;
    EXPECT_EQ(read.error().message(), c.error);
  }
}

TEST(BenchWav, AnUnreadableFileNamesItsPath) {
  auto read = read_bench_wav("/nonexistent/bench.wav");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().chain_text().rfind("read /nonexistent/bench.wav: ", 0), 0u)
      << read.error().chain_text();
}

}  // namespace
}  // namespace brelk::audio_engine
