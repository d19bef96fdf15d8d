/*
 * Checks the level computed from samples against known signals, and the level read from packets
 * against header extensions written out byte by byte.
 */
#include "platform/mediaroom/peer/audio_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace brelk::mediaroom {
namespace {

// 480 samples hold exactly ten cycles of 1 kHz, so the RMS is the peak divided by the square root
// of two, 3 dB below it. At amplitude 0.5 that makes 6 + 3 = 9, at 0.01 it makes 40 + 3 = 43.
std::vector<std::int16_t> sine(double amplitude) {
  std::vector<std::int16_t> out(480);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::int16_t>(amplitude * 32767.0 *
                                       std::sin(2 * std::numbers::pi * 1000.0 * double(i) / 48000.0));
  return out;
}

TEST(AudioLevel, FollowsTheLoudnessOfTheSamples) {
  struct Case {
    const char* what;
    std::vector<std::int16_t> samples;
    int level;
  };
  const std::vector<Case> cases{
      {"digital silence", std::vector<std::int16_t>(480, 0), 127},
      {"no samples", {}, 127},
      {"a full-scale square wave", std::vector<std::int16_t>(480, -32768), 0},
      {"a half-scale tone (-9 dBov)", sine(0.5), 9},
      {"a quiet tone (-43 dBov)", sine(0.01), 43},
      {"one step of noise floor, below the scale", std::vector<std::int16_t>(480, 1), 90},
  };
  for (const auto& c : cases)
    EXPECT_EQ(audio_level_of(c.samples), c.level) << c.what;
}

// A 12-byte RTP header followed by the extension block `extension` (profile, length and elements).
std::vector<std::uint8_t> packet_with(std::vector<std::uint8_t> extension) {
  // 0x90 is RTP version 2 with the extension bit set; the case without a block starts with 0x80
  // instead.
  std::vector<std::uint8_t> p{0x90, 111, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4};
  p.insert(p.end(), extension.begin(), extension.end());
  p.push_back(0xfc);  // a byte of payload
  return p;
}

TEST(AudioLevel, IsReadFromEitherHeaderForm) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> packet;
    int id;
    std::optional<PacketAudioLevel> level;
  };
  // In the one-byte form 0x10 is id 1 with a length field of 0, meaning one byte of data; in the
  // two-byte form the id and the true length have a byte each. The block length counts 32-bit
  // words, so the last case announces 36 bytes where only three follow.
  const std::vector<Case> cases{
      {"one-byte header, voice", packet_with({0xBE, 0xDE, 0, 1, 0x10, 0x80 | 9, 0, 0}), 1,
       PacketAudioLevel{.level = 9, .voice = true}},
      {"one-byte header, silence", packet_with({0xBE, 0xDE, 0, 1, 0x10, 127, 0, 0}), 1,
       PacketAudioLevel{.level = 127, .voice = false}},
      {"after another element", packet_with({0xBE, 0xDE, 0, 1, 0x30, 0x33, 0x10, 0x80 | 40}), 1,
       PacketAudioLevel{.level = 40, .voice = true}},
      {"two-byte header", packet_with({0x10, 0x00, 0, 1, 5, 1, 30, 0}), 5,
       PacketAudioLevel{.level = 30, .voice = false}},
      {"another id only", packet_with({0xBE, 0xDE, 0, 1, 0x20, 9, 0, 0}), 1, std::nullopt},
      {"no extension block", {0x80, 111, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4, 0xfc}, 1, std::nullopt},
      {"a block longer than the packet", packet_with({0xBE, 0xDE, 0, 9, 0x10, 9}), 1, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_audio_level(c.packet, c.id), c.level) << c.what;
}

}  // namespace
}  // namespace brelk::mediaroom
