#include "platform/shell/event_script.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brelk::shell {
namespace {

std::string body_of(std::string_view payload) {
  const std::string script = event_script("e", payload);
  constexpr std::string_view kHead = "window.__BRELK__ && window.__BRELK__.emit('e', '";
  constexpr std::string_view kTail = "');";
  EXPECT_TRUE(script.starts_with(kHead) && script.ends_with(kTail)) << script;
  return script.substr(kHead.size(), script.size() - kHead.size() - kTail.size());
}

TEST(EventScript, HandsThePayloadOverAsItsJsonText) {
  EXPECT_EQ(event_script("brelk://update", R"({"rev":3})"),
            R"(window.__BRELK__ && window.__BRELK__.emit('brelk://update', '{"rev":3}');)");
}

TEST(EventScript, WritesTheTextInAsciiWithEveryOtherCharacterEscaped) {
  struct Case {
    std::string_view payload;
    std::string_view body;
  };
  for (const auto& [payload, body] : {
           Case{R"({"n":null,"t":[1,2.5,true]})", R"({"n":null,"t":[1,2.5,true]})"},
           Case{R"("it's")", R"("it\'s")"}, Case{R"("a\"b\\c\n")", R"("a\\"b\\\\c\\n")"},
           Case{"\"Текст\"", R"("\u0422\u0435\u043a\u0441\u0442")"}, Case{"\"é\"", R"("\u00e9")"},
           Case{"\"\xF0\x9F\x98\x80\"", R"("\ud83d\ude00")"},  // beyond the first plane: a surrogate pair
           Case{"\"\xE2\x80\xA8\"", R"("\u2028")"},            // a line separator ends no script line
           Case{"[\n1]", R"([\u000a1])"},
           Case{"\"\xFF\xC3\"", R"("\ufffd\ufffd")"},            // invalid bytes, one replacement each
           Case{"\"\xC0\xAF\"", R"("\ufffd\ufffd")"},            // an overlong form
           Case{"\"\xE2\x80\"", R"("\ufffd")"},                  // a cut-off sequence: one replacement
           Case{"\"\xED\xA0\x80\"", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate
       }) {
    EXPECT_EQ(body_of(payload), body) << payload;
  }
}

TEST(EventScript, StaysPrintableAscii) {
  const std::string script = event_script("brelk://notice", "{\"who\":\"Зоя \xF0\x9F\x8C\xB8 'x' \\\"\"}");
  EXPECT_TRUE(std::ranges::all_of(script, [](char c) { return c >= 0x20 && c < 0x7F; })) << script;
}

}  // namespace
}  // namespace brelk::shell
