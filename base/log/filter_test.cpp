/*
 * Feeds values of the filter variable through Filter::from_environment and checks which pairs of
 * level and target pass; two further tests call Filter::parse and is_valid_utf8 directly. Table
 * rows are independent: the fixture holds no state, and for each row the environment lookup is
 * replaced and a new filter is built from it.
 */
#include "base/log/filter.h"

#include <gtest/gtest.h>

#include "base/env/env.h"

namespace brelk::log {
namespace {

struct FilterCase {
  const char* name;
  std::optional<std::string> variable;  // nullopt: unset
  Level level;
  const char* target;
  bool passes;
};

class FilterTable : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, DecidesByTheMostSpecificDirective) {
  const FilterCase& c = GetParam();
  // Answers for kFilterVariable alone and treats other names as unset. It has to be in place
  // before from_environment runs, because that is when the variable is read.
  env::ScopedSource source([&](std::string_view name) -> std::optional<std::string> {
    return name == kFilterVariable ? c.variable : std::nullopt;
  });
  // The report callback is an empty std::function, yet rows such as `b@d,info` hold directives
  // that do not parse, so parsing has to cope with nobody listening.
  Filter filter = Filter::from_environment({});
  EXPECT_EQ(filter.enabled(c.level, c.target), c.passes);
}

using L = Level;
// Not the same as an empty string: unset selects the default directives, while set but empty
// leaves no directive at all, so only errors pass.
const std::optional<std::string> kUnset;

// In default_prefix_needs_boundary, `brelk_core` is a textual prefix of `brelk_core_extra::x`, but
// no `::` follows it, so the bare `warn` decides and info is hidden. In invalid_utf8_uses_default,
// skipping the value as one bad directive would leave errors only; info passes because the whole
// default applies instead. Row names become part of the test names, so they must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTable,
    testing::Values(
        FilterCase{"default_warns_everywhere", kUnset, L::warn, "hyper::client", true},
        FilterCase{"default_hides_foreign_info", kUnset, L::info, "hyper::client", false},
        FilterCase{"default_core_info", kUnset, L::info, "brelk_core::sync", true},
        FilterCase{"default_core_bare_crate", kUnset, L::info, "brelk_core", true},
        FilterCase{"default_core_no_debug", kUnset, L::debug, "brelk_core::sync", false},
        FilterCase{"default_app_info", kUnset, L::info, "zorv_brelk::splash", true},
        FilterCase{"default_prefix_needs_boundary", kUnset, L::info, "brelk_core_extra::x", false},
        FilterCase{"default_backups_hide_warn", kUnset, L::warn, "brelk_matrix::crypto::backups", false},
        FilterCase{"default_backups_child_error", kUnset, L::error, "brelk_matrix::crypto::backups::upload",
                   true},
        FilterCase{"default_machine_hide_warn", kUnset, L::warn, "brelk_matrix::crypto::machine", false},
        FilterCase{"default_sibling_not_matched", kUnset, L::warn, "brelk_matrix::crypto::backupsx", true},
        FilterCase{"invalid_utf8_uses_default", std::string("info\xff"), L::info, "brelk_core::sync", true},
        FilterCase{"invalid_utf8_default_hides", std::string("debug\xc3"), L::debug, "brelk_core", false},
        FilterCase{"debug_everywhere", std::string("debug"), L::debug, "hyper::client", true},
        FilterCase{"debug_not_trace", std::string("debug"), L::trace, "brelk_core", false},
        FilterCase{"level_any_case", std::string("DeBuG"), L::debug, "x", true},
        FilterCase{"level_as_number", std::string("4"), L::debug, "x", true},
        FilterCase{"empty_errors_only", std::string(""), L::warn, "brelk_core", false},
        FilterCase{"empty_keeps_errors", std::string(""), L::error, "brelk_core", true},
        FilterCase{"all_invalid_errors_only", std::string("loud!,x=y=z,=info,a[b]"), L::warn, "a", false},
        FilterCase{"all_invalid_keeps_errors", std::string("loud!,x=y=z"), L::error, "a", true},
        FilterCase{"invalid_skipped_valid_kept", std::string("b@d,info"), L::info, "a", true},
        FilterCase{"longest_prefix_wins", std::string("brelk_core=debug,brelk_core::sync=off"), L::error,
                   "brelk_core::sync::retry", false},
        FilterCase{"shorter_prefix_elsewhere", std::string("brelk_core=debug,brelk_core::sync=off"), L::debug,
                   "brelk_core::audio", true},
        FilterCase{"target_beats_bare_level", std::string("info,brelk_core=warn"), L::info, "brelk_core",
                   false},
        FilterCase{"bare_target_all_levels", std::string("brelk_matrix"), L::trace, "brelk_matrix::sync",
                   true},
        FilterCase{"unmatched_target_silent", std::string("brelk_matrix"), L::error, "brelk_core", false},
        FilterCase{"later_same_target_replaces", std::string("a=trace,a=error"), L::warn, "a", false},
        FilterCase{"off_everywhere", std::string("off"), L::error, "a", false},
        FilterCase{"blanks_around_directives", std::string(" warn , a = debug "), L::warn, "b", true}),
    [](const auto& test_case) { return test_case.param.name; });

TEST(Filter, ReportsEachDirectiveThatDoesNotParse) {
  std::vector<std::string> reports;
  Filter filter = Filter::parse("warn,brelk_core=loud,,x[span]=info,brelk_core::sync=debug",
                                [&](const std::string& r) { reports.push_back(r); });
  // Reports arrive in the order of the directives, and the empty item between the two adjacent
  // commas produces none.
  EXPECT_EQ(reports,
            (std::vector<std::string>{
                "log filter: ignoring `brelk_core=loud`: invalid level (expected trace, debug, info, "
                "warn, error or off)",
                "log filter: ignoring `x[span]=info`: span filters are not supported"}));
  EXPECT_TRUE(filter.enabled(Level::debug, "brelk_core::sync"));
  // With `brelk_core=loud` skipped, no target directive matches here and the bare `warn` decides.
  EXPECT_TRUE(filter.enabled(Level::warn, "brelk_core::audio"));
}

// The malformed inputs fail for different reasons: C0 AF spells U+002F in two bytes instead of
// one, ED A0 80 gives U+D800, F4 90 80 80 gives U+110000, and E2 announces three bytes where only
// two are present.
TEST(Utf8, RejectsMalformedSequences) {
  EXPECT_TRUE(is_valid_utf8("warn,brelk_core=info"));
  EXPECT_TRUE(is_valid_utf8("журнал \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // cut short
}

}  // namespace
}  // namespace brelk::log
