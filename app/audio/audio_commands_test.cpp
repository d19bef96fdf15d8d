#include "app/audio/audio_commands.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelk::app {
namespace {

TEST(PlayPcmBody, AtMostSixSecondsOfLittleEndianSamples) {
  struct Case {
    std::size_t bytes;
    std::size_t samples;
  };
  for (auto [bytes, samples] : {Case{1'000'000, 288'000}, Case{3, 1}, Case{1, 0}, Case{0, 0}}) {
    std::vector<std::uint8_t> body(bytes, 0);
    EXPECT_EQ(pcm_of_body(body).size(), samples) << bytes;
  }
  std::vector<std::uint8_t> body{0x34, 0x12, 0xff, 0xff, 0x00, 0x80};
  EXPECT_EQ(pcm_of_body(body), (std::vector<std::int16_t>{0x1234, -1, -32768}));
}

}  // namespace
}  // namespace brelk::app
