/*
 * Runs the channel order, category and profile calls against the homeserver double and compares
 * what the homeserver holds afterwards. A test makes a space, makes the call under test and reads
 * the state back, or checks the error text when the call must fail. Request counts show how much
 * was written. The clock's wait count shows whether a read-back ended early, because the stepping
 * clock syncs the owner before a wait.
 */
#include "core/servers/structure.h"

#include "core/servers/channel_create.h"
#include "core/servers/test_server_world.h"

namespace brelk::servers {
namespace {

using testing::json;

class ServerStructure : public testing::ServerWorld {
 protected:
  std::string channel(const std::string& space, const std::string& name) {
    auto room = run(create_channel_room(env(), {.space_id = space, .name = name}));
    EXPECT_TRUE(room) << room.error().chain_text();
    return room.value_or("");
  }
  // Starts from the child's current content and replaces only `order`, so `via` survives for the
  // whole-content comparison in the move test.
  void set_order(const std::string& space, const std::string& child, const std::string& order) {
    json content = state(space, "m.space.child", child);
    content["order"] = order;
    ASSERT_TRUE(run(owner_->send_state(space, "m.space.child", child, content)));
  }
};

TEST_F(ServerStructure, MovingTheLastChannelFirstRewritesOnlyIt) {
  const std::string space = make_space();
  const std::string a = channel(space, "a");
  const std::string b = channel(space, "b");
  const std::string c = channel(space, "c");
  set_order(space, a, "i");
  set_order(space, b, "r");
  set_order(space, c, "v");
  sync(owner_);
  // Counted after the set-up, whose own three order writes would otherwise be included.
  const auto writes = requests("/state/m.space.child/");
  // a (`i`) and b (`r`) already follow each other as wanted, so they stay. Only c has to move, and
  // its new text must sort before `i`, as `9` does.
  ASSERT_TRUE(run(set_channel_order(env(), space, {c, a, b})));
  EXPECT_EQ(requests("/state/m.space.child/"), writes + 1);
  EXPECT_EQ(state(space, "m.space.child", c), (json{{"order", "9"}, {"via", {"localhost"}}}));
  EXPECT_LE(clock_.waits().size(), 1u);  // the read-back saw the new order after one sync
}

TEST_F(ServerStructure, OrderOfAnUnknownSpaceWritesNothing) {
  auto ordered = run(set_channel_order(env(), "!nowhere:localhost", {"!a:localhost"}));
  ASSERT_FALSE(ordered);
  EXPECT_EQ(ordered.error().chain_text(), "unknown room !nowhere:localhost");
}

TEST_F(ServerStructure, BlankCategoriesLeaveNoEntriesBehindAndNoStall) {
  const std::string space = make_space();
  const std::string a = channel(space, "a");
  const std::string b = channel(space, "b");
  sync(owner_);
  // t0 is trimmed, t1 is blank and dropped, and t2 is cut from 45 characters to 40. The entry for
  // b goes with t1, and the last one goes because t9 is not in the list.
  ASSERT_TRUE(run(set_space_categories(env(), space,
                                       {{"t0", "  Text  "}, {"t1", "   "}, {"t2", std::string(45, 'x')}},
                                       {{a, "t0"}, {b, "t1"}, {"!c:localhost", "t9"}})));
  EXPECT_EQ(
      state(space, "org.zorv.brelk.categories"),
      (json{{"list", {{{"id", "t0"}, {"name", "Text"}}, {{"id", "t2"}, {"name", std::string(40, 'x')}}}},
            {"of", {{a, "t0"}}}}));
  // The homeserver holds the reduced content, so a read-back looking for the raw input would never
  // match and would use up its passes.
  EXPECT_LE(clock_.waits().size(), 1u);
}

TEST_F(ServerStructure, MoreCategoriesThanReadersTakeDoNotStall) {
  const std::string space = make_space();
  std::vector<rooms::CategoryRecord> many;
  for (int i = 0; i < 60; ++i) {
    many.push_back({"t" + std::to_string(i), "c" + std::to_string(i)});
  }
  ASSERT_TRUE(run(set_space_categories(env(), space, many, {{"!x:localhost", "t55"}})));
  EXPECT_EQ(state(space, "org.zorv.brelk.categories")["list"].size(), 60u);
  EXPECT_LE(clock_.waits().size(), 1u);
}

TEST_F(ServerStructure, NameAndTopicAreTrimmedAndABlankNameIsSkipped) {
  const std::string space = make_space();
  ASSERT_TRUE(run(update_space_profile(env(), space, "  Zorv Hall ", " about us ")));
  EXPECT_EQ(state(space, "m.room.name")["name"], "Zorv Hall");
  EXPECT_EQ(state(space, "m.room.topic")["topic"], "about us");
  // A blank name keeps the old one, while an empty topic is a value of its own and is written.
  ASSERT_TRUE(run(update_space_profile(env(), space, "   ", "")));
  EXPECT_EQ(state(space, "m.room.name")["name"], "Zorv Hall");
  EXPECT_EQ(state(space, "m.room.topic")["topic"], "");
}

TEST_F(ServerStructure, AMemberWithoutTheLevelCannotRenameTheSpace) {
  const std::string space = make_space();
  sync(bob_);
  // With no topic given, the name is the only thing to write, so the error must come from it.
  auto renamed = run(update_space_profile(env_of(bob_), space, "Mine", std::nullopt));
  ASSERT_FALSE(renamed);
  EXPECT_TRUE(renamed.error().chain_text().starts_with("rename space: m.room.name в " + space))
      << renamed.error().chain_text();
}

}  // namespace
}  // namespace brelk::servers
