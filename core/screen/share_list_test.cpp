/*
 * Walks the list through reserving, appending, taking and closing, to check that places are
 * counted rightly and that closing refuses late starts. Everything runs on one thread; overlapping
 * starts are imitated by reserving several places before appending.
 */
#include "core/screen/share_list.h"

#include <gtest/gtest.h>

namespace brelk::screen {
namespace {

std::shared_ptr<ShareEntry> share(std::string sid) {
  auto entry = std::make_shared<ShareEntry>();
  entry->sid = std::move(sid);
  return entry;
}

TEST(ShareList, StartsRunningTogetherCountTowardsTheLimit) {
  ShareList list;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(list.reserve());
  }
  EXPECT_FALSE(list.reserve());  // four starts run: a fifth may not begin
  list.release();                // one of them failed
  EXPECT_TRUE(list.reserve());
  // Each append uses up one of the four reserved places, so the list is full with four shares and
  // none starting.
  for (const char* sid : {"a", "b", "c", "d"}) {
    EXPECT_TRUE(list.append(share(sid)));
  }
  EXPECT_EQ(list.size(), 4u);
  EXPECT_FALSE(list.reserve());
  EXPECT_NE(list.take("b"), nullptr);
  EXPECT_EQ(list.take("B"), nullptr);  // ids are exact
  // Taking "b" freed a place. This new reservation counts towards the limit but does not appear
  // among the entries below.
  EXPECT_TRUE(list.reserve());
  std::vector<std::string> order;
  for (const auto& entry : list.entries()) {
    order.push_back(entry->sid);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "d"}));
}

TEST(ShareList, AClosedListTakesNoShareAndHandsOutWhatItHeld) {
  ShareList list;
  ASSERT_TRUE(list.reserve());
  ASSERT_TRUE(list.append(share("a")));
  ASSERT_TRUE(list.reserve());  // a start still running when the call ends
  const auto held = list.close();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0]->sid, "a");
  // Its place was reserved before the close, and still the share is refused.
  EXPECT_FALSE(list.append(share("late")));
  EXPECT_EQ(list.size(), 0u);
  // The list is empty by now, so it is the closing and not the limit that refuses.
  EXPECT_FALSE(list.reserve());
  EXPECT_TRUE(list.closed());
}

}  // namespace
}  // namespace brelk::screen
