/*
 * Runs broken JSON through read_text and compares the complete message, including the line and
 * column that the place of the error turns into. Each table row is a test of its own, and a
 * separate test reads valid text to show that escapes and surrogate pairs are not rejected.
 */
#include "base/records/syntax_error.h"

#include <gtest/gtest.h>

#include "base/records/record.h"

namespace brelk::records {
namespace {

struct Case {
  std::string input;
  // The full text, place included, so a change in either the wording or the offset fails the row.
  const char* error;
};

class SyntaxErrors : public testing::TestWithParam<Case> {};

TEST_P(SyntaxErrors, AreNamedWithThePlaceTheyWereFound) {
  auto r = read_text<nlohmann::json>(GetParam().input);
  ASSERT_FALSE(r.has_value()) << GetParam().input;
  EXPECT_EQ(r.error().message(), GetParam().error) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SyntaxErrors,
    testing::Values(
        Case{R"({"a":1,})", "trailing comma at line 1 column 8"},
        Case{R"({"a" 1})", "expected `:` at line 1 column 6"},
        Case{R"({"a":})", "expected value at line 1 column 6"},
        Case{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        Case{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        Case{"{1:2}", "key must be a string at line 1 column 2"},
        Case{R"({"a":1,2:3})", "key must be a string at line 1 column 8"},
        Case{R"("abc)", "EOF while parsing a string at line 1 column 4"},
        Case{R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        Case{"{", "EOF while parsing an object at line 1 column 1"},
        Case{"[1", "EOF while parsing a list at line 1 column 2"},
        Case{"[1,", "EOF while parsing a value at line 1 column 3"},
        Case{"[1,]", "trailing comma at line 1 column 4"},
        Case{"tru", "EOF while parsing a value at line 1 column 3"},
        Case{"trux", "expected ident at line 1 column 4"},
        Case{R"({"a":nul})", "expected ident at line 1 column 9"},
        Case{"[-]", "invalid number at line 1 column 3"}, Case{"[1.]", "invalid number at line 1 column 4"},
        Case{"[1e]", "invalid number at line 1 column 4"},
        Case{"[01]", "expected `,` or `]` at line 1 column 3"},
        Case{"1e400", "number out of range at line 1 column 5"},
        Case{R"("a\qb")", "invalid escape at line 1 column 4"},
        Case{R"("\u12x4")", "invalid escape at line 1 column 6"},
        Case{R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
        Case{R"("\ud800")", "unexpected end of hex escape at line 1 column 7"},
        Case{R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        Case{"\"a\tb\"",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        Case{"[\"a\nb\"]",
             "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        Case{"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        Case{"{\"a\":1}\n}", "trailing characters at line 2 column 1"},
        Case{"x", "expected value at line 1 column 1"},
        Case{"   ", "EOF while parsing a value at line 1 column 3"},
        Case{"{\n  \"a\": [1,\n    2,,\n  ]\n}", "expected value at line 3 column 7"}));

TEST(SyntaxErrors, ValidSurrogatePairsAndEscapesRead) {
  auto r = read_text<nlohmann::json>(R"(["\ud83d\ude00","\n\t\"\\\/",-0,1.5e3])");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // The halves d83d and de00 combine to U+1F600: 0x10000 + 0x3D * 0x400 + 0x200. The other
  // elements only have to parse.
  EXPECT_EQ((*r)[0], "😀");
}

}  // namespace
}  // namespace brelk::records
