#include "core/snapshot/kept_in_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelk::snapshot {
namespace {

using Kept = KeptInOrder<int>;

// One pass asking for `ids`: what each held before the pass (0: nothing kept), each then set to `mark`.
std::vector<int> pass(Kept& kept, const std::vector<std::string>& ids, int mark) {
  std::vector<int> before;
  Kept::Pass walk(kept);
  for (const std::string& id : ids) {
    int& value = walk.at(id);
    before.push_back(value);
    value = mark;
  }
  return before;
}

// Whatever order the ids come in, each finds the value the last pass left under it; ids the last pass did
// not ask for are gone.
TEST(KeptInOrder, KeepsEachValueUnderItsIdFromOnePassToTheNext) {
  Kept kept;
  struct Step {
    std::vector<std::string> ids;
    std::vector<int> before;
  };
  const std::vector<Step> steps = {
      {{"a", "b", "c"}, {0, 0, 0}},
      {{"a", "b", "c"}, {1, 1, 1}},
      {{"c", "a", "b"}, {2, 2, 2}},
      {{"c", "d", "b"}, {3, 0, 3}},
      {{"a", "b", "c", "d"}, {0, 4, 4, 4}},
      {{"b", "b"}, {5, 6}},
      {{}, {}},
      {{"b"}, {0}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(pass(kept, steps[i].ids, static_cast<int>(i) + 1), steps[i].before) << i;
  }
  EXPECT_EQ(kept.size(), 1U);
}

// A value told known by its caller is taken without its id compared; an id asked out of the last order is
// still found by its id. Values stay where they are while a pass adds others.
TEST(KeptInOrder, TakesAKnownValueAndKeepsValuesInPlaceWithinAPass) {
  Kept kept;
  pass(kept, {"a", "b"}, 7);
  {
    Kept::Pass walk(kept);
    const int* compared = nullptr;
    int& a = walk.at("a", [&](const int& value) {
      compared = &value;
      return true;
    });
    EXPECT_EQ(a, 7);
    EXPECT_EQ(compared, static_cast<const int*>(&a));
    for (int i = 0; i < 100; ++i) {
      walk.at("new" + std::to_string(i)) = i;
    }
    EXPECT_EQ(&walk.at("a"), &a);
    int unasked = 0;
    walk.for_each_unasked([&](int value) { unasked += value; });
    EXPECT_EQ(unasked, 7) << "b is not asked for yet";
  }
  EXPECT_EQ(kept.size(), 101U);
  int sum = 0;
  kept.for_each([&](int value) { sum += value; });
  EXPECT_EQ(sum, 7 + 99 * 100 / 2);
}

}  // namespace
}  // namespace brelk::snapshot
