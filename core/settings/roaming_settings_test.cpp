#include "core/settings/roaming_settings.h"

#include <gtest/gtest.h>

namespace brelk::settings {
namespace {

using nlohmann::json;

// What the page receives, as JSON (numbers travel as the page's numbers: 60 and 60.0 are one).
json read_as_page_gets_it(const json& stored) {
  const auto settings = read_roaming_settings(stored);
  return settings ? json::parse(records::write_text(*settings)) : json("none");
}

TEST(RoamingSettings, TheStoredDataReadsAsOnlyWhatThePageTakes) {
  const struct {
    const char* stored;
    const char* read;
  } cases[] = {
      {R"(null)", R"("none")"},
      {R"([{"ts":1}])", R"("none")"},
      {R"("settings")", R"("none")"},
      {R"({})", "{}"},
      {R"({"v":1,"ts":1700000000000,"stream":{"fps":60,"res":"1080","text":false}})",
       R"({"v":1,"ts":1700000000000,"stream":{"fps":60,"res":"1080","text":false}})"},
      // Another device's time stamp as text, a section that is a list, values that are not plain.
      {R"({"ts":"1700000000000","privacy":[1],"notify":{"dnd":true,"rules":{"a":1},"tags":["x"],"ring":null}})",
       R"({"notify":{"dnd":true}})"},
      {R"({"v":"1","appearance":{"theme":"light","accent":"#ff0000","chatWidth":72.5},"other":{"a":1}})",
       R"({"appearance":{"accent":"#ff0000","chatWidth":72.5,"theme":"light"}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_as_page_gets_it(json::parse(c.stored)), json::parse(c.read)) << c.stored;
  }
}

}  // namespace
}  // namespace brelk::settings
