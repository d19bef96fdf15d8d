/*
 * Checks unit splitting, start code rewriting and escaping on small hand-written byte strings,
 * including the empty and zero-padded ones where the edges lie.
 */
#include "platform/mediaroom/codec/h264_nal.h"

#include <gtest/gtest.h>

namespace brelk::mediaroom {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies each span into its own vector, so that results can be compared with literal bytes by
// value.
std::vector<Bytes> units_of(const Bytes& stream) {
  std::vector<Bytes> out;
  for (auto u : h264_nal_units(stream))
    out.emplace_back(u.begin(), u.end());
  return out;
}

TEST(H264Nal, SplitsOnShortAndLongStartCodes) {
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<Bytes> units;
  };
  // In the padding case five zeros precede the 01: the last two belong to the start code and the
  // other three are trimmed. In the empty-unit case a second code follows the first directly,
  // leaving nothing between them.
  const Case cases[] = {
      {"none", {1, 2, 3}, {}},
      {"one long", {0, 0, 0, 1, 0x65, 7, 8}, {{0x65, 7, 8}}},
      {"short then long", {0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2}, {{0x67, 1}, {0x68, 2}}},
      {"leading bytes dropped", {9, 9, 0, 0, 1, 0x41, 5}, {{0x41, 5}}},
      {"padding before a start code", {0, 0, 1, 0x06, 4, 0, 0, 0, 0, 0, 1, 0x65}, {{0x06, 4}, {0x65}}},
      {"last unit keeps its zero", {0, 0, 1, 0x65, 4, 0}, {{0x65, 4, 0}}},
      {"empty units skipped", {0, 0, 1, 0, 0, 1, 0x41}, {{0x41}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(units_of(c.stream), c.units) << c.name;
}

TEST(H264Nal, LongStartCodesEverywhere) {
  // Two short codes and one long: the 16 bytes grow to 18, one for each short code.
  const Bytes stream{0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2, 0, 0, 0, 1, 0x65, 3};
  EXPECT_EQ(h264_with_long_start_codes(stream),
            (Bytes{0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2, 0, 0, 0, 1, 0x65, 3}));
}

TEST(H264Nal, EscapesWhatCouldLookLikeAStartCode) {
  struct Case {
    Bytes raw;
    Bytes escaped;
  };
  // A run ending the input needs no 03, as in 00 00 04 00 00, because the escape goes in only when
  // a low byte follows.
  const Case cases[] = {
      {{}, {}},
      {{0, 0, 1}, {0, 0, 3, 1}},
      {{0, 0, 0, 0}, {0, 0, 3, 0, 0}},
      {{0, 0, 3}, {0, 0, 3, 3}},
      {{0, 0, 4, 0, 0}, {0, 0, 4, 0, 0}},
      {{7, 0, 0, 2, 0, 0, 0}, {7, 0, 0, 3, 2, 0, 0, 3, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h264_escape(c.raw), c.escaped);
    EXPECT_EQ(h264_unescape(c.escaped), c.raw);
    EXPECT_TRUE(h264_nal_units(h264_escape(c.raw)).empty()) << "no start code after escaping";
  }
}

}  // namespace
}  // namespace brelk::mediaroom
