/*
 * Checks what reading a room changes in the local state, on the badge and on the test homeserver.
 * Messages are sent for real with say and put into the cache by hand with cache, so a test
 * controls separately what the server holds and what the reader has seen. The receipts stored on
 * the server then show which event was marked and whether the receipt was public.
 */
#include "core/chat/read_marks.h"

#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

using homeserver::Fault;

class ReadMarksTest : public testing::ChatWorld {
 protected:
  std::string say(matrix::Client& who, const std::string& body) {
    auto id = run(who.send_event(room_, "m.room.message", json{{"msgtype", "m.text"}, {"body", body}}));
    EXPECT_TRUE(id) << id.error().chain_text();
    return *id;
  }

  // The receipts of alice in the room on the server: type -> event id.
  std::map<std::string, std::string> receipts() {
    return server_.with_world([&](homeserver::World& world) {
      std::map<std::string, std::string> found;
      if (const auto* room = world.room(room_)) {
        for (const auto& [type, users] : room->receipts) {
          if (auto it = users.find("@alice:localhost"); it != users.end()) {
            found[type] = it->second["event_id"];
          }
        }
      }
      return found;
    });
  }

  // Searches the whole request log, so it must be used in a test where no earlier step moved a
  // marker.
  bool marker_sent() {
    for (const auto& line : server_.request_log()) {
      if (line.find("/read_markers") != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  void cache(const std::string& id, const std::string& author, std::uint64_t ts) {
    with_state([&](state::AppState& state) {
      state.messages[room_].push_back({.id = id, .author = author, .text = "t", .ts = ts});
      return 0;
    });
  }
};

TEST_F(ReadMarksTest, ReadingARoomClearsItsCounterAndMovesTheMarkersToTheNewestEvent) {
  auto theirs = say(*bob_, "from bob");
  cache(theirs, "@bob:localhost", 1);
  with_state([&](state::AppState& state) {
    // The first number is the count; 3 is not 0, so clearing it has to push one update.
    state.unread[room_] = {3, 1};
    return 0;
  });
  run(mark_room_read(env_, room_, std::nullopt, std::nullopt));
  EXPECT_EQ(updates_->count(), 1);
  EXPECT_EQ(host_->badges, 1);
  EXPECT_TRUE(with_state([](state::AppState& state) { return state.unread.empty(); }));
  // The receipt is sent by a background task that may still be running when mark_room_read
  // returns, hence the wait.
  ASSERT_TRUE(testing::eventually([&] { return receipts().contains("m.read"); }));
  EXPECT_EQ(receipts()["m.read"], theirs);
}

TEST_F(ReadMarksTest, TheChosenMessageIsMarkedWhenAReactionOrTheUsersOwnMessageIsNewer) {
  auto theirs = say(*bob_, "from bob");
  auto mine = say(*alice_, "from alice");
  // This makes a reaction the server's newest event. It is not put into the cache, so it cannot be
  // picked.
  auto reaction = run(bob_->send_event(
      room_, "m.reaction",
      json{{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", theirs}, {"key", "👍"}}}}));
  ASSERT_TRUE(reaction) << reaction.error().chain_text();
  cache(theirs, "@bob:localhost", 1);
  cache(mine, "@alice:localhost", 2);
  // The given id does not start with "$", so the choice falls to the cache. Alice's newer message
  // is skipped there as her own, which leaves bob's. The false asks for a private receipt whatever
  // the preference says.
  run(mark_room_read(env_, room_, std::string("brelk18bcfe5680000000000000001"), false));
  EXPECT_EQ(updates_->count(), 0);  // nothing was unread
  ASSERT_TRUE(testing::eventually([&] { return receipts().contains("m.read.private"); }));
  EXPECT_EQ(receipts()["m.read.private"], theirs);
  EXPECT_FALSE(receipts().contains("m.read"));
}

TEST_F(ReadMarksTest, ChoosingTheEventToMark) {
  state::AppState state;
  // The last entry has no author. An empty author differs from "@me:hs", so it counts as someone
  // else's message and wins until it is removed; then "$mine" is skipped as own, "brelklocal" for
  // its id, and "$old" remains.
  state.messages["!r"] = {{.id = "$old", .author = "@bob:hs", .ts = 1},
                          {.id = "brelklocal", .author = "@bob:hs", .ts = 2},
                          {.id = "$mine", .author = "@me:hs", .ts = 3},
                          {.id = "$anon"}};
  EXPECT_EQ(newest_foreign_event(state, "!r", "@me:hs"), "$anon");
  state.messages["!r"].pop_back();
  EXPECT_EQ(newest_foreign_event(state, "!r", "@me:hs"), "$old");
  EXPECT_EQ(newest_foreign_event(state, "!none", "@me:hs"), std::nullopt);
  EXPECT_TRUE(usable_event_id("$x"));
  EXPECT_FALSE(usable_event_id("brelk1"));
  EXPECT_FALSE(usable_event_id(""));
}

TEST_F(ReadMarksTest, ARoomKeptUnreadIsLeftAloneAndOnlyMentionsNeedNoUpdate) {
  auto theirs = say(*bob_, "from bob");
  cache(theirs, "@bob:localhost", 1);
  with_state([&](state::AppState& state) {
    state.keep_unread = room_;
    state.unread[room_] = {2, 0};
    return 0;
  });
  run(mark_room_read(env_, room_, std::nullopt, std::nullopt));
  EXPECT_EQ(host_->badges, 0);
  // Had the entry been erased, the lookup would create a new one with count 0, so reading 2 proves
  // that it was left alone.
  EXPECT_EQ(with_state([&](state::AppState& state) { return state.unread[room_].count; }), 2u);

  with_state([&](state::AppState& state) {
    state.keep_unread.reset();
    // With a count of 0 the entry goes without an update, yet the badge is still refreshed, which
    // takes badges from 0 to 1.
    state.unread[room_] = {0, 4};
    state.marked_unread.erase(room_);
    return 0;
  });
  run(mark_room_read(env_, room_, std::nullopt, std::nullopt));
  EXPECT_EQ(updates_->count(), 0);
  EXPECT_EQ(host_->badges, 1);

  with_state([&](state::AppState& state) {
    // No unread entry is left at this point, so the update can only come from the marked-unread
    // entry.
    state.marked_unread[room_] = "1";
    return 0;
  });
  run(mark_room_read(env_, room_, std::nullopt, std::nullopt));
  EXPECT_EQ(updates_->count(), 1);
}

TEST_F(ReadMarksTest, NoForeignMessageSendsNoMarkers) {
  cache("$mine", "@alice:localhost", 1);
  // The cache holds nothing but alice's own message, so there is no event to mark.
  run(mark_room_read(env_, room_, std::nullopt, std::nullopt));
  // Here the event id is usable, but the room id does not parse, which also stops the request.
  run(mark_room_read(env_, "not-a-room", std::string("$x"), std::nullopt));
  EXPECT_FALSE(marker_sent());
}

TEST_F(ReadMarksTest, TheReceiptNamesTheGivenEventRatherThanTheServersNewest) {
  auto theirs = say(*bob_, "from bob");
  (void)say(*bob_, "later from bob");
  // Called directly, the send is awaited, so the receipts can be read without a wait. Bob's later
  // message must not take the place of the one that was named.
  EXPECT_TRUE(run(send_read_receipt(alice_, rooms_, room_, theirs, true)));
  EXPECT_EQ(receipts()["m.read"], theirs);
  EXPECT_FALSE(receipts().contains("m.read.private"));

  // An id that does not parse ends as a success and leaves the earlier receipt where it was.
  EXPECT_TRUE(run(send_read_receipt(alice_, rooms_, room_, "not-an-event", true)));
  EXPECT_EQ(receipts()["m.read"], theirs);

  EXPECT_EQ(run(send_read_receipt(alice_, rooms_, "!elsewhere:localhost", theirs, true)).error().message(),
            "unknown room !elsewhere:localhost");
  // The injected 403 shows that a refusal from the server comes back with the "receipt" context in
  // front.
  server_.add_fault(Fault{.kind = Fault::Kind::status, .path_contains = "/read_markers", .status = 403});
  auto refused = run(send_read_receipt(alice_, rooms_, room_, theirs, true));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain_text(), "receipt: [403 / M_UNKNOWN] Injected failure");
}

}  // namespace
}  // namespace brelk::chat
