/*
 * Checks shown_text under a tiny limit, where each row can be counted by hand, and then under the
 * real name limit with one huge cluster. Long inputs are built by repeating a short piece.
 */
#include "base/text/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace brelk::text {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

TEST(ShownText, CutsBetweenClustersOnClustersAndCodePointsBoth) {
  const ShownLimit limit{.clusters = 4, .scalars = 8};
  const std::string combining = "\u0301";  // one code point, no cluster of its own
  struct Case {
    std::string name;
    std::string in;
    std::string out;
  };
  // The family emoji is 5 code points in one cluster, so with "ab" it makes 3 clusters and 7 code
  // points and fits. A lone cluster of marks is cut inside to 8 code points, the letter and 7
  // marks.
  const std::vector<Case> cases = {
      {"short", "abc", "abc"},
      {"at the cluster limit", "abcd", "abcd"},
      {"past it", "abcdef", "abcd"},
      {"Cyrillic by clusters, not bytes", "мама мыла", "мама"},
      {"a family emoji is one cluster", repeated("👩‍👩‍👧", 1) + "ab",
       repeated("👩‍👩‍👧", 1) + "ab"},
      {"marks count as code points", "a" + repeated(combining, 4) + "b" + repeated(combining, 4),
       "a" + repeated(combining, 4)},
      {"one cluster of marks past the code-point limit", "a" + repeated(combining, 524'289),
       "a" + repeated(combining, 7)},
      {"invalid UTF-8 is cut too", repeated("\xff", 10), repeated("\xff", 4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(shown_text(c.in, limit)), c.out) << c.name;
  }
}

TEST(ShownText, ANameOfAMebibyteOfMarksComesDownToTheNameLimit) {
  const std::string name = "x" + repeated("\u0301", 524'289);
  const std::string_view shown = shown_text(name, kShownName);
  // A mark takes two bytes in UTF-8, so 1024 code points of this name take at most 2048 bytes.
  EXPECT_LE(shown.size(), 2 * kShownName.scalars);
  EXPECT_TRUE(shown.starts_with("x\u0301"));
}

}  // namespace
}  // namespace brelk::text
