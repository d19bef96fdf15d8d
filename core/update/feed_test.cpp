/*
 * Tests the path from a feed body to the answer shown to the user, without a network. Tables of
 * cases drive most of it: feed bodies go through parsing and the update decision, dates through
 * their display form, version pairs through the mandatory rule, and failure kinds through the
 * coded texts. Single tests cover the fields an update carries and the exact keys of the answer
 * record.
 */
#include "core/update/feed.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/update/check_answer.h"

namespace brelk::update {
namespace {

// Fixed here instead of taken from this_platform_keys, so the expected results do not depend on
// the machine that runs the tests.
const std::vector<std::string> kKeys{"linux-x86_64", "linux"};

// Builds a feed body from its parts. `extra` lands after the platforms object inside the outer
// braces, so it must bring its own leading comma, as in `,"notes":5`. It is inserted as it stands,
// which lets a case add a value of a wrong type.
std::string feed(std::string_view version, std::string_view extra = "",
                 std::string_view platforms = R"({"linux-x86_64":{"url":"http://h/p","signature":"c2ln"}})") {
  return fmt::format(R"({{"version":"{}","platforms":{}{}}})", version, platforms, extra);
}

Version current() {
  return *parse_version("0.5.14");
}

struct DecisionCase {
  const char* name;
  std::string body;
  // "none", "update", or the failure kind's name.
  const char* expected;
};

class FeedDecision : public testing::TestWithParam<DecisionCase> {};

// Gives failures a name so that one string can hold each result of a case. The "?" matches no
// expected value, so a kind without a name fails its test.
const char* kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::io:
      return "io";
    case FailureKind::transport:
      return "transport";
    case FailureKind::download_status:
      return "download_status";
    case FailureKind::no_platform:
      return "no_platform";
    case FailureKind::signature:
      return "signature";
    case FailureKind::other:
      return "other";
  }
  return "?";
}

TEST_P(FeedDecision, Decides) {
  auto release = parse_release(GetParam().body);
  std::string outcome;
  if (!release) {
    outcome = kind_name(release.error().kind);
  } else {
    auto update = offered_update(*release, current(), kKeys);
    // Two layers are unwrapped: the outer one tells failure from success, the inner one an update
    // from none. A parse failure and a decision failure both end up as a kind name, so the table
    // does not tell which step failed.
    outcome = !update ? kind_name(update.error().kind) : *update ? "update" : "none";
  }
  EXPECT_EQ(outcome, GetParam().expected) << GetParam().body;
}

// The version cases fix the order at its edges: 0.5.14-rc.1 is below 0.5.14, so nothing is
// offered, while 0.5.15-rc.1 is above it. 0.5.14+2 must count as newer, although SemVer precedence
// ignores build metadata. The last lambda supplies the test names, which must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Feed, FeedDecision,
    testing::Values(
        DecisionCase{"newer", feed("0.5.15"), "update"}, DecisionCase{"same", feed("0.5.14"), "none"},
        DecisionCase{"older", feed("0.5.13"), "none"},
        DecisionCase{"pre_release_of_current", feed("0.5.14-rc.1"), "none"},
        DecisionCase{"pre_release_of_next", feed("0.5.15-rc.1"), "update"},
        DecisionCase{"newer_build_of_same", feed("0.5.14+2"), "update"},
        DecisionCase{"fallback_key", feed("0.6.0", "", R"({"linux":{"url":"u","signature":"s"}})"), "update"},
        DecisionCase{"no_entry_for_us",
                     feed("0.6.0", "", R"({"windows-x86_64":{"url":"u","signature":"s"}})"), "no_platform"},
        // An older release needs no entry for this system.
        DecisionCase{"older_without_entry", feed("0.5.0", "", R"({})"), "none"},
        DecisionCase{"not_json", "<html>502</html>", "other"}, DecisionCase{"empty_body", "", "other"},
        DecisionCase{"array", "[]", "other"}, DecisionCase{"no_version", R"({"platforms":{}})", "other"},
        DecisionCase{"numeric_version", R"({"version":1,"platforms":{}})", "other"},
        DecisionCase{"bad_version", feed("v0.6"), "other"},
        DecisionCase{"no_platforms", R"({"version":"0.6.0"})", "other"},
        DecisionCase{"entry_without_signature", feed("0.6.0", "", R"({"linux-x86_64":{"url":"u"}})"),
                     "other"},
        DecisionCase{"bad_pub_date", feed("0.6.0", R"(,"pub_date":"yesterday")"), "other"},
        DecisionCase{"notes_not_text", feed("0.6.0", R"(,"notes":5)"), "other"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// min_version has no field of its own in the release or the update, so it must survive in the raw
// document for check_answer to find it.
TEST(Feed, AnUpdateCarriesTheEntryAndTheRawDocument) {
  auto release = parse_release(
      feed("0.5.15", R"(,"notes":"Fixes","pub_date":"2026-12-11T09:05:00Z","min_version":"0.5.0")"));
  ASSERT_TRUE(release);
  auto update = offered_update(*release, current(), kKeys);
  // Checks both layers before the fields are read: the call succeeded, and it holds an update.
  ASSERT_TRUE(update && *update);
  EXPECT_EQ((*update)->version, "0.5.15");
  EXPECT_EQ((*update)->notes, "Fixes");
  EXPECT_EQ((*update)->date, "2026-12-11 9:05:00.0 +00:00:00");
  EXPECT_EQ((*update)->url, "http://h/p");
  EXPECT_EQ((*update)->signature, "c2ln");
  EXPECT_EQ((*update)->raw["min_version"], "0.5.0");
}

TEST(PubDate, DisplayForm) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  // The accepted inputs cover a missing fraction, a trimmed one (.250 becomes .25), a full nine
  // digits, a lowercase "t" and a leap day. The refused ones each break one rule: 2026 has no 29
  // February, a date needs a time, a time needs an offset, hour 25 is out of range, a dot needs
  // digits, and nothing may follow "Z".
  for (const auto& c : std::vector<Case>{
           {"2026-12-11T09:05:00Z", "2026-12-11 9:05:00.0 +00:00:00"},
           {"2026-12-11T19:05:07.250+03:00", "2026-12-11 19:05:07.25 +03:00:00"},
           {"2026-01-02t00:00:00.000000001-05:30", "2026-01-02 0:00:00.000000001 -05:30:00"},
           {"2024-02-29T12:00:00.5Z", "2024-02-29 12:00:00.5 +00:00:00"},
           {"2026-02-29T12:00:00Z", std::nullopt},
           {"2026-12-11", std::nullopt},
           {"2026-12-11T09:05:00", std::nullopt},
           {"2026-12-11T25:05:00Z", std::nullopt},
           {"2026-12-11T09:05:00.Z", std::nullopt},
           {"2026-12-11T09:05:00Zjunk", std::nullopt},
       }) {
    EXPECT_EQ(format_pub_date(c.in), c.out) << c.in;
  }
}

struct MandatoryCase {
  const char* current;
  const char* min_version;
  bool mandatory;
};

class Mandatory : public testing::TestWithParam<MandatoryCase> {};

TEST_P(Mandatory, IsCurrentBelowMinVersion) {
  auto result = is_mandatory(GetParam().current, GetParam().min_version);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, GetParam().mandatory);
}

// The last two minimums do not parse, and an unreadable minimum must give false instead of a
// failure.
INSTANTIATE_TEST_SUITE_P(Feed, Mandatory,
                         testing::Values(MandatoryCase{"0.5.14", "0.5.15", true},
                                         MandatoryCase{"0.5.14", "0.5.14", false},  // equal is not lower
                                         MandatoryCase{"0.5.14-rc.1", "0.5.14", true},
                                         MandatoryCase{"0.5.14", "0.5.13", false},
                                         MandatoryCase{"0.5.14", "0.0.0", false},
                                         MandatoryCase{"0.5.14", "soon", false},  // not a version
                                         MandatoryCase{"0.5.14", "", false}));

// "0.5" lacks its patch number. The suite above registers with its prefix as Feed/Mandatory, so
// this plain test of the same name forms a separate suite.
TEST(Mandatory, AnUnreadableRunningVersionFailsWithTheParserMessage) {
  auto result = is_mandatory("0.5", "0.5.15");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "unexpected end of input while parsing patch version number");
  EXPECT_FALSE(result.error().code());
}

TEST(CheckAnswer, WithoutAnUpdateOnlyTwoKeys) {
  auto answer = check_answer("0.5.14", std::nullopt);
  ASSERT_TRUE(answer);
  // Whole values are compared, so an additional key in the answer would fail the test as well.
  EXPECT_EQ(records::to_value(*answer), nlohmann::json::parse(R"({"current":"0.5.14","available":false})"));
}

TEST(CheckAnswer, WithAnUpdate) {
  struct Case {
    nlohmann::json raw;
    bool mandatory;
    const char* min_version;
  };
  // A numeric 15 is replaced by "0.0.0", but the text "later" is passed on as it stands, even
  // though it is no version and makes nothing mandatory.
  for (const auto& c : std::vector<Case>{
           {nlohmann::json::parse(R"({"min_version":"0.5.15"})"), true, "0.5.15"},
           {nlohmann::json::parse(R"({})"), false, "0.0.0"},
           {nlohmann::json::parse(R"({"min_version":15})"), false, "0.0.0"},
           {nlohmann::json::parse(R"({"min_version":"later"})"), false, "later"},
       }) {
    Update update{"0.5.15", std::nullopt, "2026-12-11 9:05:00.0 +00:00:00", c.raw, "u", "s"};
    auto answer = check_answer("0.5.14", update);
    ASSERT_TRUE(answer);
    // Absent notes must appear as a null under their key, not be left out. The nested braces make
    // a JSON object because each inner list is a pair that starts with a string.
    EXPECT_EQ(records::to_value(*answer), (nlohmann::json{{"current", "0.5.14"},
                                                          {"available", true},
                                                          {"version", "0.5.15"},
                                                          {"notes", nullptr},
                                                          {"date", "2026-12-11 9:05:00.0 +00:00:00"},
                                                          {"mandatory", c.mandatory},
                                                          {"minVersion", c.min_version}}))
        << c.raw;
  }
}

struct CodeCase {
  FailureKind kind;
  const char* text;
};

class ErrorText : public testing::TestWithParam<CodeCase> {};

// Each case passes the same message, so the table shows which kinds let it through: only `other`
// ends with "the feed broke". The two network kinds must share one text.
TEST_P(ErrorText, MapsTheKindToACode) {
  EXPECT_EQ(updater_error_text(Failure{GetParam().kind, "the feed broke"}), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Feed, ErrorText,
    testing::Values(
        CodeCase{FailureKind::io,
                 "code:update_write_failed: не удалось записать файл обновления (место на диске?)"},
        CodeCase{FailureKind::transport,
                 "code:update_unreachable: нет связи с сервером обновлений — проверьте интернет"},
        CodeCase{FailureKind::download_status,
                 "code:update_unreachable: нет связи с сервером обновлений — проверьте интернет"},
        CodeCase{FailureKind::no_platform, "code:update_unavailable: для вашей системы обновления пока нет"},
        CodeCase{FailureKind::signature,
                 "code:update_tampered: файл обновления повреждён или подменён — ничего не установлено. "
                 "Попробуйте позже"},
        CodeCase{FailureKind::other, "code:update_failed: не удалось обновиться: the feed broke"}));

}  // namespace
}  // namespace brelk::update
