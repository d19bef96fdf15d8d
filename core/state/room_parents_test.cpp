/*
 * Feeds a single RoomParents a chain of builds and checks after each one how many lists were read
 * again, which list an entry resolves to and how many entries are held. Each step starts from what
 * the one before left, so their order matters.
 */
#include "core/state/room_parents.h"

#include <gtest/gtest.h>

namespace brelk::state {
namespace {

struct ListNow {
  std::string id;
  std::shared_ptr<const void> token;
  std::vector<std::string> entries;
};

// Updates `parents` to `lists`, counting the lists whose entries were asked for.
int update(RoomParents& parents, const std::vector<ListNow>& lists) {
  std::vector<RoomParents::List> named;
  for (const ListNow& list : lists) {
    // The id is a view into `lists`, which outlives the call to update().
    named.push_back({list.id, list.token});
  }
  int asked = 0;
  parents.update(named, [&](std::size_t at) {
    ++asked;
    return lists[at].entries;
  });
  return asked;
}

std::string parent(const RoomParents& parents, const std::string& entry) {
  const std::string* found = parents.find(entry);
  return found != nullptr ? *found : "-";
}

TEST(RoomParents, FollowsEachListByItsToken) {
  // Tokens are compared as pointers; the numbers inside play no part.
  const auto a = std::make_shared<int>(1);
  const auto b = std::make_shared<int>(2);
  const auto c = std::make_shared<int>(3);
  struct Step {
    const char* name;
    std::vector<ListNow> lists;
    int asked;
    std::vector<std::pair<std::string, std::string>> parents;  // entry, its list ("-": none)
    std::size_t size;
  };
  // In "a channel moves", "!s1" has a new token and "!s3" is a new list, so 2 are read, even
  // though "!s3" carries the token "!s1" had: a token counts only within its own list. When "!s2"
  // goes later, nothing is read, "!a" falls back to "!s1", and "!c" has no holder left, which
  // takes the size from 3 to 2. The empty list has a null token and is therefore asked for.
  const std::vector<Step> steps = {
      {"first lists", {{"!s1", a, {"!a", "!b"}}, {"!s2", b, {"!c"}}}, 2, {{"!a", "!s1"}, {"!c", "!s2"}}, 3},
      {"nothing changed",
       {{"!s1", a, {"!a", "!b"}}, {"!s2", b, {"!c"}}},
       0,
       {{"!b", "!s1"}, {"!c", "!s2"}},
       3},
      {"a channel moves",
       {{"!s1", c, {"!a"}}, {"!s2", b, {"!c"}}, {"!s3", a, {"!b"}}},
       2,
       {{"!a", "!s1"}, {"!b", "!s3"}},
       3},
      {"in two lists the last wins",
       {{"!s1", c, {"!a"}}, {"!s2", a, {"!c", "!a"}}, {"!s3", a, {"!b"}}},
       1,
       {{"!a", "!s2"}, {"!c", "!s2"}},
       3},
      {"a list goes, the other holder stays",
       {{"!s1", c, {"!a"}}, {"!s3", a, {"!b"}}},
       0,
       {{"!a", "!s1"}, {"!c", "-"}},
       2},
      {"an empty list", {{"!s1", nullptr, {}}, {"!s3", a, {"!b"}}}, 1, {{"!a", "-"}, {"!b", "!s3"}}, 1},
      {"no lists", {}, 0, {{"!b", "-"}}, 0},
  };
  // Lives across the whole loop, since the counts of lists read depend on the tokens held from the
  // step before.
  RoomParents parents;
  for (const Step& step : steps) {
    EXPECT_EQ(update(parents, step.lists), step.asked) << step.name;
    for (const auto& [entry, list] : step.parents) {
      EXPECT_EQ(parent(parents, entry), list) << step.name << ": " << entry;
    }
    EXPECT_EQ(parents.size(), step.size) << step.name;
  }
}

}  // namespace
}  // namespace brelk::state
