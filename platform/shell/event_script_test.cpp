#include "platform/shell/event_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace brelk::shell {
namespace {

TEST(AsciiJson, WritesEveryCharacterBeyondAsciiAsItsEscape) {
  struct Case {
    std::string_view payload;
    std::string_view text;
  };
  for (const auto& [payload, text] : {
           Case{R"({"n":null,"t":[1,2.5,true]})", R"({"n":null,"t":[1,2.5,true]})"},
           Case{R"("it's")", R"("it's")"}, Case{R"("a\"b\\c\n")", R"("a\"b\\c\n")"},
           Case{"[\n1]", "[\n1]"},  // whitespace between values stays whitespace
           Case{"\"Текст\"", R"("\u0422\u0435\u043a\u0441\u0442")"}, Case{"\"é\"", R"("\u00e9")"},
           Case{"\"\xF0\x9F\x98\x80\"", R"("\ud83d\ude00")"},  // beyond the first plane: a surrogate pair
           Case{"\"\xE2\x80\xA8\"", R"("\u2028")"},
           Case{std::string_view("\"a\0b\"", 5), R"("a\u0000b")"},  // a raw NUL would end the C string
           Case{"\"\xFF\xC3\"", R"("\ufffd\ufffd")"},               // invalid bytes, one replacement each
           Case{"\"\xC0\xAF\"", R"("\ufffd\ufffd")"},               // an overlong form
           Case{"\"\xE2\x80\"", R"("\ufffd")"},                     // a cut-off sequence: one replacement
           Case{"\"\xED\xA0\x80\"", R"("\ufffd\ufffd\ufffd")"},     // an encoded surrogate
       }) {
    EXPECT_EQ(ascii_json(payload), text) << payload;
  }
}

TEST(AsciiJson, ReadsAsTheSameValueInAscii) {
  const std::string payload = "{\"who\":\"Зоя \xF0\x9F\x8C\xB8 'x' \\\"\",\"список\":[\"ё\",1]}";
  const std::string text = ascii_json(payload);
  EXPECT_TRUE(std::ranges::all_of(text, [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; }))
      << text;
  EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(payload));
}

}  // namespace
}  // namespace brelk::shell
