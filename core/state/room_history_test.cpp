/*
 * Calls the room history functions on a real AppState and checks both the state they leave and the
 * tasks they start. GapHost takes the place of the real fill and voice check and merely notes its
 * arguments; the tests run io_ before reading those notes. The fixture caches messages at 100, 200
 * and 300 in one room, and a test that wants a fill sets the client and the open room itself.
 */
#include "core/state/room_history.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"
#include "core/state/test_client.h"
#include "core/state/test_session_host.h"

namespace brelk::state {
namespace {

class GapHost final : public testing::QuietNeighbours {
 public:
  rt::Task<void> fill_history_gap(Brelk, std::string room, std::uint64_t generation,
                                  std::optional<std::string> batch, std::uint64_t) override {
    // Noted as room#generation@batch, with "-" for no batch, for example "!r:l#7@t1".
    fills.push_back(room + "#" + std::to_string(generation) + "@" + batch.value_or("-"));
    co_return;
  }
  rt::Task<void> check_voice_elsewhere(Brelk, std::string room) override {
    checks.push_back(room);
    co_return;
  }
  std::vector<std::string> fills;
  std::vector<std::string> checks;
};

class RoomHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.session_tasks = std::make_shared<SessionTasks>(io_.get_executor());
    for (std::uint64_t ts : {100, 200, 300}) {
      state_.messages["!r:l"].push_back({.id = "$" + std::to_string(ts), .ts = ts});
    }
  }
  std::vector<std::string> cached_ids() {
    std::vector<std::string> ids;
    for (const auto& message : state_.messages["!r:l"]) {
      ids.push_back(message.id);
    }
    return ids;
  }

  // Declared first and so destroyed last: the session tasks in state_ are built on its executor.
  boost::asio::io_context io_;
  Brelk brelk_ = make_brelk();
  AppState state_;
  GapHost neighbours_;
  // Built from neighbours_, so it has to be declared after it.
  SessionHost host_ = host_of(neighbours_);
};

TEST_F(RoomHistoryTest, AGapInAnUnwatchedRoomDropsTheOlderMessages) {
  state_.history_epochs["!r:l"] = 4;
  // The room is neither open nor has a token, so it counts as unwatched: 100 and 200 lie before
  // 250 and go, 300 stays.
  EXPECT_TRUE(handle_history_gap(brelk_, state_, host_, "!r:l", "t1", 250));
  EXPECT_EQ(cached_ids(), (std::vector<std::string>{"$300"}));
  EXPECT_EQ(state_.history_epochs["!r:l"], 5u);
  EXPECT_FALSE(state_.history_tokens.contains("!r:l"));
}

TEST_F(RoomHistoryTest, AGapInTheOpenRoomSchedulesAFillAndKeepsEverything) {
  state_.open_room = "!r:l";
  state_.client = std::make_shared<matrix::Client>();
  state_.history_tokens["!r:l"] = "older";
  // Starting from 6, the fill must carry 7, which shows that the counter is raised before it is
  // used.
  state_.gap_generation = 6;
  // False, because the cache is untouched and the UI has nothing new to show until the fill has
  // run.
  EXPECT_FALSE(handle_history_gap(brelk_, state_, host_, "!r:l", "t1", 250));
  rt::testing::run_ready(io_);
  EXPECT_EQ(cached_ids().size(), 3u);
  EXPECT_EQ(neighbours_.fills, (std::vector<std::string>{"!r:l#7@t1"}));
  EXPECT_EQ(state_.pending_gap_fills["!r:l"].known, (std::set<std::string>{"$100", "$200"}));
  EXPECT_TRUE(state_.history_tokens.contains("!r:l"));

  // A second gap keeps what was known before the first.
  state_.messages["!r:l"].clear();
  // The cache is empty and 50 lies before all three messages, so the two ids can only have come
  // from the first gap's pending fill. They move on under generation 8.
  EXPECT_FALSE(handle_history_gap(brelk_, state_, host_, "!r:l", std::nullopt, 50));
  EXPECT_EQ(state_.pending_gap_fills["!r:l"].known.size(), 2u);
  EXPECT_EQ(state_.pending_gap_fills["!r:l"].generation, 8u);
}

TEST_F(RoomHistoryTest, AGapWithNothingOlderOnlyMovesTheEpochAndForgetsTheToken) {
  state_.history_tokens["!r:l"] = "older";
  // No cached message is older than 50, so there is nothing to drop and no refresh is asked for.
  EXPECT_FALSE(handle_history_gap(brelk_, state_, host_, "!r:l", std::nullopt, 50));
  EXPECT_EQ(cached_ids().size(), 3u);
  EXPECT_FALSE(state_.history_tokens.contains("!r:l"));
  EXPECT_EQ(state_.history_epochs["!r:l"], 1u);
  // A room without any history still gets an epoch.
  forget_room_history(state_, "!none:l");
  EXPECT_EQ(state_.history_epochs["!none:l"], 1u);
}

TEST_F(RoomHistoryTest, SocialEventsAreRecordedOnceAndCallsChecked) {
  ClientEvent reaction = ReactionEvent{"!r:l", "$x", "$100", "👍", "@a:l"};
  EXPECT_TRUE(apply_social_event(brelk_, state_, host_, reaction));
  EXPECT_FALSE(apply_social_event(brelk_, state_, host_, reaction));
  // New, repeated, then changed: of the three, the repeat alone asks for no refresh.
  EXPECT_TRUE(apply_social_event(brelk_, state_, host_, PresenceEvent{"@a:l", "dnd"}));
  EXPECT_FALSE(apply_social_event(brelk_, state_, host_, PresenceEvent{"@a:l", "dnd"}));
  EXPECT_TRUE(apply_social_event(brelk_, state_, host_, PresenceEvent{"@a:l", "idle"}));
  EXPECT_FALSE(apply_social_event(brelk_, state_, host_, CallMembersEvent{"!call:l"}));
  rt::testing::run_ready(io_);
  EXPECT_EQ(neighbours_.checks, (std::vector<std::string>{"!call:l"}));
  EXPECT_TRUE(forget_reaction(state_, "!r:l", "$x"));
  // The list is still there but empty now; the room on the next line never had one. Both give
  // false.
  EXPECT_FALSE(forget_reaction(state_, "!r:l", "$x"));
  EXPECT_FALSE(forget_reaction(state_, "!none:l", "$x"));
}

}  // namespace
}  // namespace brelk::state
