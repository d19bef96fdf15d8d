/*
 * Compares whole drafts for well-formed, mistyped and non-object input.
 */
#include "base/records/poll_draft.h"

#include <gtest/gtest.h>

namespace brelk::records {
namespace {

using nlohmann::json;

TEST(PollDraft, TakesWhatItKeepsAndReadsEverythingElseAsEmpty) {
  struct Case {
    json value;
    PollDraft draft;
  };
  // In these braces nlohmann makes an object when every element is a pair starting with a text,
  // otherwise an array; json::array forces an array where a list could be taken for a pair.
  for (const auto& c : std::vector<Case>{
           {{{"q", "Lunch?"}, {"a", {"pizza", "soup"}}, {"multi", true}},
            {"Lunch?", {"pizza", "soup"}, true}},
           {{{"q", 5}, {"a", {1, "x", nullptr, json::array()}}, {"multi", "yes"}},
            {"", {"", "x", "", ""}, false}},
           {{{"a", "not a list"}, {"other", {{"deep", {1}}}}}, {"", {}, false}},
           {json::array({"q", "a"}), {}},
           {json("text"), {}},
           {json(), {}},
       }) {
    EXPECT_EQ(read_poll_draft(c.value), c.draft) << c.value.dump();
  }
}

}  // namespace
}  // namespace brelk::records
