#include "core/snapshot/memo_account.h"

#include <gtest/gtest.h>

#include "core/snapshot/fake_account.h"

namespace brelk::snapshot {
namespace {

// A build answers every read of a room's state from what it read first, and lets the events go as it
// ends: what later builds keep is what they worked out of them, while the events are the store's to keep.
TEST(MemoAccountTest, ABuildSharesTheStateEventsItReadAndLetsThemGoAsItEnds) {
  auto account = std::make_shared<testing::FakeAccount>("@me:x");
  account->add_room("!a:x");
  account->put_state("!a:x", "m.room.topic", "", {{"topic", "T"}});
  const rooms::StateEvent topic = account->state_event("!a:x", "m.room.topic", "");
  const long held_outside = topic.use_count();
  KeptReads kept;
  for (int build = 0; build < 2; ++build) {
    SCOPED_TRACE(build == 0 ? "the first build" : "a build after it");
    {
      MemoAccount source(account, kept);
      EXPECT_EQ(source.state_event("!a:x", "m.room.topic", ""), topic);
      ASSERT_EQ(source.state_events("!a:x", "m.room.topic").size(), 1u);
      EXPECT_EQ(source.state_events("!a:x", "m.room.topic").front(), topic);
      EXPECT_GT(topic.use_count(), held_outside);
    }
    EXPECT_EQ(topic.use_count(), held_outside) << "the kept reads hold the event past the build";
  }
}

}  // namespace
}  // namespace brelk::snapshot
