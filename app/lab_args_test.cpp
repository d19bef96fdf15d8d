#include "app/lab_args.h"

#include <gtest/gtest.h>

namespace brelk::app {
namespace {

struct ScanCase {
  const char* name;
  std::vector<std::string> args;
  LabArgs expected;
  bool minimized;
  bool any_lab;
};

class Scan : public testing::TestWithParam<ScanCase> {};

TEST_P(Scan, ReadsTheSwitches) {
  const ScanCase& c = GetParam();
  EXPECT_EQ(scan_lab_args(c.args), c.expected);
  EXPECT_EQ(started_minimized(c.args), c.minimized);
  EXPECT_EQ(has_lab_argument(c.args), c.any_lab);
}

using S = std::optional<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Cases, Scan,
    testing::Values(
        ScanCase{"none", {}, LabArgs{}, false, false},
        ScanCase{"all",
                 {"--lab-voice-test", "t", "--lab-login", "l", "--lab-voice", "v", "--lab-share"},
                 LabArgs{S("t"), S("l"), S("v"), true},
                 false,
                 true},
        ScanCase{"login_last_has_no_value",
                 {"--lab-share", "--lab-login"},
                 LabArgs{{}, {}, {}, true},
                 false,
                 true},
        ScanCase{"value_that_looks_like_a_switch",
                 {"--lab-login", "--lab-share"},
                 LabArgs{{}, S("--lab-share"), {}, true},
                 false,
                 true},
        ScanCase{"first_occurrence_counts",
                 {"--lab-login", "a", "--lab-login", "b"},
                 LabArgs{{}, S("a"), {}, false},
                 false,
                 true},
        ScanCase{"voice_is_not_voice_test",
                 {"--lab-voice-test", "x"},
                 LabArgs{S("x"), {}, {}, false},
                 false,
                 true},
        ScanCase{"upper_case_not_recognised", {"--LAB-LOGIN", "a", "--Minimized"}, LabArgs{}, false, false},
        ScanCase{"joined_value_not_recognised_but_lab", {"--lab-login=a"}, LabArgs{}, false, true},
        ScanCase{"empty_value_kept", {"--lab-voice", ""}, LabArgs{{}, {}, S(""), false}, false, true},
        ScanCase{"minimized", {"--minimized"}, LabArgs{}, true, false},
        ScanCase{
            "minimized_after_others", {"--lab-share", "--minimized"}, LabArgs{{}, {}, {}, true}, true, true},
        ScanCase{"minimized_joined_or_padded_not_recognised",
                 {"--minimized=true", " --minimized", "--MINIMIZED"},
                 LabArgs{},
                 false,
                 false},
        ScanCase{"bare_lab_prefix", {"--lab"}, LabArgs{}, false, true},
        ScanCase{"deep_link_only", {"zorv-brelk://t/CODE"}, LabArgs{}, false, false}),
    [](const auto& test_case) { return test_case.param.name; });

TEST(ProcessArguments, LeavesOutTheExecutable) {
  std::string exe = "/usr/bin/zorv-brelk", a = "--minimized", b = "x";
  char* argv[] = {exe.data(), a.data(), b.data(), nullptr};
  EXPECT_EQ(process_arguments(3, argv), (std::vector<std::string>{"--minimized", "x"}));
}

}  // namespace
}  // namespace brelk::app
