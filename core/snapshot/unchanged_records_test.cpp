/*
 * Takes one UnchangedRecords through revisions 1 to 6 and compares the full text of each push, so
 * each expectation rests on the pushes and answers before it. The revisions must rise by one
 * without a gap, or the next push would go out whole.
 */
#include "core/snapshot/unchanged_records.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace brelk::snapshot {
namespace {

using Texts = std::map<std::string, std::shared_ptr<const std::string>>;

std::shared_ptr<const std::string> shared(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

Snapshot record_of(std::uint64_t revision, const Texts& messages) {
  Snapshot snapshot;
  // revision_of takes only an unsigned number, so the parameter's type matters: a signed one would
  // read as 0 and each push would go out whole.
  snapshot.record = {{"rev", revision}};
  snapshot.messages = messages;
  return snapshot;
}

std::string pushed(UnchangedRecords& pushes, const Snapshot& snapshot) {
  const auto text = pushes.text_to_push(snapshot);
  return text ? *text : "nothing";
}

TEST(UnchangedRecordsTest, APushGivesTheEntriesOfAListOrMapThatChangedInPart) {
  UnchangedRecords pushes;
  const auto one = shared("[1]");
  Texts messages = {{"!a", one}, {"!b", shared("[2]")}};
  EXPECT_EQ(pushed(pushes, record_of(1, messages)),
            R"({"channels":{},"dms":[],"messages":{"!a":[1],"!b":[2]},"rev":1,"servers":[],"users":{}})");

  messages["!b"] = shared("[3]");
  EXPECT_EQ(pushed(pushes, record_of(2, messages)), R"({"changedParts":{"messages":{"!b":[3]}},"rev":2})");

  messages["!c"] = shared("[]");
  EXPECT_EQ(pushed(pushes, record_of(3, messages)), R"({"messages":{"!a":[1],"!b":[3],"!c":[]},"rev":3})")
      << "a map with another key goes whole";

  // A window answered holds that record, the others the one pushed: a part goes where either differs.
  messages["!a"] = shared("[9]");
  // The push of 5 is compared with both 3 and 4: !a differs from 3 only, !b from both.
  pushes.text_to_answer(record_of(4, messages));
  messages["!b"] = shared("[4]");
  EXPECT_EQ(pushed(pushes, record_of(5, messages)),
            R"({"changedParts":{"messages":{"!a":[9],"!b":[4]}},"rev":5})");
  // Only rev differs from 5, and the comparison passes over it.
  EXPECT_EQ(pushed(pushes, record_of(6, messages)), "nothing");
}

}  // namespace
}  // namespace brelk::snapshot
