/*
 * Checks the two map edits on literal JSON, then DirectRooms against the test world's homeserver.
 * Each table case gives a map, the expected return value and the expected map afterwards, so a
 * wrong result and an unwanted edit both show.
 */
#include "core/friends/direct_rooms.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "core/friends/test_friends_world.h"

namespace brelk::friends {
namespace {

using nlohmann::json;
using testing::Person;

TEST(DirectMap, AddKeepsOtherEntriesAndLeavesAValueThatIsNoList) {
  struct Case {
    json before;
    bool changed;
    json after;
  };
  // In the third case the value equals the room id but is a string and no list, so it stays and
  // the result is false. The 1 in the last case shows that elements other than strings are kept.
  for (const Case& c : {
           Case{json::object(), true, {{"@b:x", {"!r:x"}}}},
           Case{{{"@b:x", {"!r:x"}}}, false, {{"@b:x", {"!r:x"}}}},
           Case{{{"@b:x", "!r:x"}}, false, {{"@b:x", "!r:x"}}},
           Case{{{"@c:x", {1, "!s:x"}}, {"@b:x", {"!q:x"}}},
                true,
                {{"@c:x", {1, "!s:x"}}, {"@b:x", {"!q:x", "!r:x"}}}},
       }) {
    json map = c.before;
    EXPECT_EQ(add_direct_room(map, "@b:x", "!r:x"), c.changed) << c.before;
    EXPECT_EQ(map, c.after) << c.before;
  }
}

TEST(DirectMap, RemoveTakesTheRoomFromEveryListAndDropsEmptyOnes) {
  struct Case {
    json before;
    bool removed;
    json after;
  };
  // In the last case "@b:x" goes because its value is no array and "@c:x" because its list becomes
  // empty. The true result comes from "@c:x" alone.
  for (const Case& c : {
           Case{{{"@b:x", {"!r:x"}}, {"@c:x", {"!r:x", "!s:x"}}}, true, {{"@c:x", {"!s:x"}}}},
           Case{{{"@b:x", {"!s:x"}}}, false, {{"@b:x", {"!s:x"}}}},
           Case{{{"@b:x", "!r:x"}, {"@c:x", {"!r:x"}}}, true, json::object()},
       }) {
    json map = c.before;
    EXPECT_EQ(remove_direct_room(map, "!r:x"), c.removed) << c.before;
    EXPECT_EQ(map, c.after) << c.before;
  }
}

class DirectRoomsTest : public testing::FriendsWorld {};

TEST_F(DirectRoomsTest, OverlappingAddsOfThisProcessKeepBothRooms) {
  const std::string bob = id(bob_);
  std::vector<std::future<Result<void>>> adds;
  // All six adds are started before the first result is awaited, so they can overlap on the pool.
  // Without the lock, two could fetch the same map and fewer than six rooms would remain.
  for (int i = 0; i < 6; ++i) {
    adds.push_back(boost::asio::co_spawn(
        accounts_.pool(), alice_.direct.add(*alice_.client, bob, "!r" + std::to_string(i) + ":localhost"),
        boost::asio::use_future));
  }
  for (auto& added : adds) {
    EXPECT_TRUE(added.get());
  }
  EXPECT_EQ(direct_map(alice_)[bob].size(), 6U);
  run(alice_.direct.remove(*alice_.client, "!r1:localhost"));
  EXPECT_EQ(direct_map(alice_)[bob].size(), 5U);
}

TEST_F(DirectRoomsTest, NothingIsWrittenWhenTheRoomIsListedAlready) {
  ASSERT_TRUE(run(alice_.direct.add(*alice_.client, id(bob_), "!r:localhost")));
  // Counted after the first add, which does write, so the comparison covers the second add alone.
  const std::size_t writes = requests("PUT /_matrix/client/v3/user");
  ASSERT_TRUE(run(alice_.direct.add(*alice_.client, id(bob_), "!r:localhost")));
  EXPECT_EQ(requests("PUT /_matrix/client/v3/user"), writes);
}

}  // namespace
}  // namespace brelk::friends
