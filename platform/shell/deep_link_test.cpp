/*
 * Checks which arguments count as links of a given scheme and how program paths are quoted for a
 * desktop entry.
 */
#include "platform/shell/deep_link.h"

#include <gtest/gtest.h>

namespace brelk::shell {
namespace {

TEST(DeepLink, SchemeMatching) {
  const std::vector<std::string> schemes = {"zorv-brelk"};
  struct Case {
    std::string argument;
    std::optional<std::string> expected;
  };
  // Only the scheme is lowercased; "AbC" keeps its case. A bare "zorv-brelk" has no colon and so
  // is no URL, and a raw space is not allowed in one.
  for (const auto& c : std::vector<Case>{{"zorv-brelk://t/AbC", "zorv-brelk://t/AbC"},
                                         {"ZORV-BRELK://t/x", "zorv-brelk://t/x"},
                                         {"https://example.org", std::nullopt},
                                         {"--minimized", std::nullopt},
                                         {"zorv-brelk", std::nullopt},
                                         {"zorv-brelk://t/a b", std::nullopt}}) {
    EXPECT_EQ(match_scheme_link(c.argument, schemes), c.expected) << c.argument;
  }
}

TEST(DeepLink, ExecLineQuoting) {
  EXPECT_EQ(desktop_exec_line("/opt/zorv/brelk").value(), "\"/opt/zorv/brelk\" %u");
  // The literals double each backslash once more: four here are two in the file, and the eight
  // below are four.
  EXPECT_EQ(desktop_exec_line("/a b/100%/$x").value(), "\"/a b/100%%/\\\\$x\" %u");
  EXPECT_EQ(desktop_exec_line("/a\"b\\c").value(), "\"/a\\\\\"b\\\\\\\\c\" %u");
  EXPECT_FALSE(desktop_exec_line("/a\nExec=evil"));
}

}  // namespace
}  // namespace brelk::shell
