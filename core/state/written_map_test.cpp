/*
 * Runs writes against a WrittenMap and checks which keys written_since reports for them. The table
 * cases start from the same three entries, take a revision as the mark, do one write and ask what
 * changed since that mark. The answer is either a list of keys or the everything flag, and the
 * keys are compared only when the flag is not expected. A separate test puts marks on both sides
 * of a clear.
 */
#include "core/state/written_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace brelk::state {
namespace {

struct WriteCase {
  const char* what;
  // Gets the map as non-const, so a case decides for itself between const and non-const access.
  std::function<void(WrittenMap<int>&)> write;
  bool everything = false;
  // Order matters in the comparison: a key stands once, at the place of its latest write.
  std::vector<std::string> keys{};
};

class WrittenMapTest : public ::testing::TestWithParam<WriteCase> {};

// Every access that may change an entry counts as a write of that entry's key; one that may change any
// counts as a write of them all.
TEST_P(WrittenMapTest, AWriteNotesWhatItMayHaveChanged) {
  WrittenMap<int> map = {{"a", 1}, {"b", 2}};
  map["c"] = 3;
  // Taken after the setup writes, so "a", "b" and "c" appear in the answer only if the case writes
  // them.
  const std::uint64_t point = map.revision();
  GetParam().write(map);
  const KeyChanges::Since written = map.written_since(point);
  EXPECT_EQ(written.everything, GetParam().everything);
  if (!GetParam().everything) {
    EXPECT_EQ(written.keys, GetParam().keys);
  }
  EXPECT_EQ(map.written_since(map.revision()).keys, std::vector<std::string>{}) << "nothing after now";
}

INSTANTIATE_TEST_SUITE_P(
    EachWrite, WrittenMapTest,
    ::testing::Values(WriteCase{"nothing", [](WrittenMap<int>&) {}},
                      WriteCase{"read through a const reference",
                                [](WrittenMap<int>& map) {
                                  // The const reference picks the const overloads; the same find
                                  // and at on `map` itself would count as writes.
                                  const WrittenMap<int>& read = map;
                                  (void)read.find("a");
                                  (void)read.at("b");
                                  for (const auto& entry : read) {
                                    (void)entry;
                                  }
                                }},
                      WriteCase{"one entry", [](WrittenMap<int>& map) { map["b"] = 5; }, false, {"b"}},
                      WriteCase{"the same entry twice, then another",
                                [](WrittenMap<int>& map) {
                                  // "a" is written before and after "b", so it moves behind it and
                                  // the answer is b, a.
                                  map["a"] = 5;
                                  map.find("b")->second = 6;
                                  map.at("a") = 7;
                                },
                                false,
                                {"b", "a"}},
                      WriteCase{"added and erased",
                                [](WrittenMap<int>& map) {
                                  map.try_emplace("d", 4);
                                  map.erase("a");
                                  // The inner non-const find already counts as a write of "b", yet
                                  // the key is expected once.
                                  map.erase(map.find("b"));
                                },
                                false,
                                {"d", "a", "b"}},
                      WriteCase{"walked with the right to change",
                                [](WrittenMap<int>& map) { map.begin()->second = 9; }, true},
                      WriteCase{"cleared", [](WrittenMap<int>& map) { map.clear(); }, true},
                      WriteCase{"assigned",
                                [](WrittenMap<int>& map) {
                                  map = std::map<std::string, int>{{"x", 1}};
                                },
                                true},
                      WriteCase{"erased by a condition",
                                [](WrittenMap<int>& map) {
                                  // Only the entries with 2 and 3 match, but the whole map is
                                  // expected to count as written.
                                  erase_if(map, [](const auto& entry) { return entry.second > 1; });
                                },
                                true}),
    [](const ::testing::TestParamInfo<WriteCase>& param_info) {
      std::string name = param_info.param.what;
      // Test names may hold only letters, digits and underscores, so spaces are replaced and
      // commas dropped.
      std::ranges::replace(name, ' ', '_');
      std::erase(name, ',');
      return name;
    });

// After a write of everything, single writes are told apart again.
TEST(WrittenMapLog, SingleKeysCountAgainAfterAWholeWrite) {
  WrittenMap<int> map;
  map["a"] = 1;
  const std::uint64_t before_clear = map.revision();
  map.clear();
  // The mark before the clear must still report everything, while this one sees only "b".
  const std::uint64_t after_clear = map.revision();
  map["b"] = 2;
  EXPECT_TRUE(map.written_since(before_clear).everything);
  const KeyChanges::Since since_clear = map.written_since(after_clear);
  EXPECT_FALSE(since_clear.everything);
  EXPECT_EQ(since_clear.keys, std::vector<std::string>{"b"});
  EXPECT_EQ(map, (std::map<std::string, int>{{"b", 2}}));
}

}  // namespace
}  // namespace brelk::state
