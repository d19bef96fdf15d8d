#include "platform/mediaroom/adm/playout_mix.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelk::mediaroom {
namespace {

// A source the device asks more of than it holds gets silence for the rest, counted as inserted; one
// holding nothing is a paused sender, and one holding enough plays its own sound only.
TEST(PlayoutMix, CountsTheSilenceInsertedIntoASourceThatRanShort) {
  struct Case {
    const char* what;
    std::vector<std::size_t> pushes;  // samples pushed before each take of 480
    std::uint64_t inserted;
  };
  for (const auto& c : std::vector<Case>{
           {"enough each time", {480, 480, 960}, 0},
           {"nothing queued", {0, 0}, 0},
           {"short by 160", {320}, 160},
           {"short twice", {100, 480, 0, 400}, 380 + 80},
       }) {
    PlayoutMix mix(48'000);
    auto source = mix.add_source();
    for (const std::size_t n : c.pushes) {
      source->push(std::vector<std::int16_t>(n, 1'000));
      const auto played = mix.take(480);
      ASSERT_EQ(played.size(), 480u) << c.what;
    }
    EXPECT_EQ(source->inserted_samples(), c.inserted) << c.what;
  }
}

}  // namespace
}  // namespace brelk::mediaroom
