/*
 * Checks that a copied SharedList shares its entries until edit() is called, which then changes
 * that copy alone.
 */
#include "core/snapshot/channel_list.h"

#include <gtest/gtest.h>

#include <string>

namespace brelk::snapshot {
namespace {

TEST(SharedListTest, ACopyIsTheOneListUntilEitherIsChanged) {
  const SharedList<std::string> kept{"a", "b"};
  SharedList<std::string> shown = kept;
  EXPECT_TRUE(shown.shares(kept));
  shown.edit()[1] = "c";
  EXPECT_FALSE(shown.shares(kept));
  EXPECT_EQ(kept.entries(), (std::vector<std::string>{"a", "b"})) << "the kept list stays as it was";
  EXPECT_EQ(shown.entries(), (std::vector<std::string>{"a", "c"}));
  // The edit() above already gave `shown` a vector of its own, so the next one must return the
  // same address.
  std::string* own = &shown.edit()[0];
  EXPECT_EQ(&shown.edit()[0], own) << "a list of its own is changed in place";
  SharedList<std::string> none;
  EXPECT_TRUE(none.empty());
  none.edit().push_back("x");
  EXPECT_EQ(none, (SharedList<std::string>{"x"}));
}

}  // namespace
}  // namespace brelk::snapshot
