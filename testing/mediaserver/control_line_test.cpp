/*
 * Checks the parser alone, with no media server: accepted lines are compared as whole structures,
 * refused ones by the exact text of their error. Rewording an error therefore means changing the
 * table here too.
 */
#include "testing/mediaserver/control_line.h"

#include <gtest/gtest.h>

namespace brelk::mediaserver {
namespace {

using Action = ControlLine::Action;

TEST(ControlLineTest, EachWordNamesItsHookWithAPublisherAndASubscriber) {
  struct Case {
    std::string_view line;
    ControlLine parsed;
  };
  const Case cases[] = {
      {"stall @bob:x @alice:x", {Action::stall, "@bob:x", "@alice:x"}},
      {"stall-every @bob:x @alice:x", {Action::stall_every, "@bob:x", "@alice:x"}},
      {"  lift   @bob:x @alice:x ", {Action::lift, "@bob:x", "@alice:x"}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_control_line(c.line);
    // ASSERT, because the next check reads the parsed value; a failure also leaves the later cases
    // unrun.
    ASSERT_TRUE(parsed) << c.line << ": " << parsed.error().chain_text();
    EXPECT_EQ(*parsed, c.parsed) << c.line;
  }
}

TEST(ControlLineTest, OtherLinesAreRefusedWithWhy) {
  struct Case {
    std::string_view line;
    std::string_view why;
  };
  // The line of three spaces splits into four empty pieces, all dropped, so it ends as the empty
  // line does.
  const Case cases[] = {
      {"", "an empty control line"},
      {"   ", "an empty control line"},
      {"mute @bob:x @alice:x", "unknown control word mute"},
      {"stall @bob:x", "stall takes a publisher and a subscriber"},
      {"lift @bob:x @alice:x @carol:x", "lift takes a publisher and a subscriber"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_control_line(c.line);
    ASSERT_FALSE(parsed) << c.line;
    EXPECT_EQ(parsed.error().message(), c.why);
  }
}

}  // namespace
}  // namespace brelk::mediaserver
