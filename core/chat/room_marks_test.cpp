/*
 * Runs the archive, favourite and clear commands as alice and compares three views: what the
 * server stores, what the app state holds, and how many updates were published. The room store is
 * a fake whose tags the tests set by hand, in place of a sync. Failing requests are injected on
 * the server to show that a refused change leaves the local state and the update count as they
 * were.
 */
#include "core/chat/room_marks.h"

#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

using nlohmann::json;

class RoomMarksTest : public testing::ChatWorld {
 protected:
  // Alice's tags of the room as the server keeps them.
  json tags() {
    // Asks the server itself, not the fake store, so it shows what the commands really sent.
    auto answer = run(
        alice_->call(matrix::client_request("GET", {"user", "@alice:localhost", "rooms", room_, "tags"})));
    EXPECT_TRUE(answer);
    return answer ? (*answer)["tags"] : json();
  }
  // No entry comes back as nullopt, which keeps "no order stored" apart from an order of 0.
  std::optional<double> order() {
    return with_state([&](state::AppState& state) {
      auto found = state.favourite_order.find(room_);
      return found == state.favourite_order.end() ? std::nullopt : std::optional(found->second);
    });
  }
};

TEST_F(RoomMarksTest, ArchiveAndFavouriteReplaceEachOther) {
  ASSERT_TRUE(run(set_favourite(env_, room_, true, 0.2)));
  EXPECT_EQ(tags(), (json{{"m.favourite", {{"order", 0.2}}}}));
  EXPECT_EQ(order(), 0.2);

  rooms_->tags.insert({room_, "m.favourite"});  // as the sync tells it
  ASSERT_TRUE(run(set_archived(env_, room_, true)));
  EXPECT_EQ(tags(), (json{{"m.lowpriority", json::object()}}));
  // The fake store must now show the archive tag, because the opposite tag is dropped only when
  // the store reports it. Without this line the next call would leave both tags on the server.
  rooms_->tags = {{room_, "m.lowpriority"}};

  ASSERT_TRUE(run(set_favourite(env_, room_, true, std::nullopt)));  // keeps the earlier order
  EXPECT_EQ(tags(), (json{{"m.favourite", json::object()}}));
  EXPECT_EQ(order(), 0.2);
  ASSERT_TRUE(run(set_favourite(env_, room_, true, 0.3)));
  EXPECT_EQ(order(), 0.3);

  ASSERT_TRUE(run(set_favourite(env_, room_, false, std::nullopt)));
  EXPECT_EQ(tags(), json::object());
  EXPECT_EQ(order(), std::nullopt);
  ASSERT_TRUE(run(set_archived(env_, room_, false)));  // removing what is not there is the server's call
  // One update for each of the six successful commands above: three that switch favourite on, one
  // that switches it off, and one each for archiving and unarchiving.
  EXPECT_EQ(updates_->count(), 6);
}

TEST_F(RoomMarksTest, ChecksComeInOrderAndFailuresChangeNothing) {
  EXPECT_EQ(run(set_archived(env_, "!unknown:localhost", true)).error().message(),
            "unknown room !unknown:localhost");
  EXPECT_EQ(run(set_favourite(env_, "x", true, 1.0)).error().message(),
            "leading sigil is incorrect or missing");
  // The server now refuses tag requests with 403, so the command passes its local checks and fails
  // at the first write.
  server_.add_fault(homeserver::Fault{.kind = homeserver::Fault::Kind::status,
                                      .path_contains = "/tags/",
                                      .status = 403,
                                      .errcode = "M_FORBIDDEN"});
  auto refused = run(set_favourite(env_, room_, true, 0.5));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("M_FORBIDDEN"), std::string::npos);
  // The order 0.5 was never stored, since local state is changed after the server accepts the tag.
  EXPECT_EQ(order(), std::nullopt);
  EXPECT_EQ(updates_->count(), 0);
  with_state([](state::AppState& state) {
    state.client.reset();
    return 0;
  });
  // "x" is a malformed id as well, yet the login error wins: the session is checked before the id
  // is parsed.
  EXPECT_EQ(run(set_archived(env_, "x", true)).error().message(), "not logged in");
  EXPECT_EQ(run(set_favourite(env_, "x", true, 1.0)).error().message(), "not logged in");
}

TEST_F(RoomMarksTest, ClearingStoresTheMomentAndMovesItForward) {
  auto cleared = [&] {
    return with_state([&](state::AppState& state) { return state.cleared_at.at(room_); });
  };
  const std::uint64_t first = state::now_ms(clock_.system_now());
  ASSERT_TRUE(run(clear_history(env_, room_)));
  auto stored = run(alice_->account_data("org.zorv.brelk.cleared", room_));
  // Two layers are checked: the request succeeded, and the room really has such an entry. Hence
  // the double dereference below.
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(**stored, (json{{"ts", first}}));
  EXPECT_EQ(cleared(), first);

  clock_.advance(std::chrono::seconds(5));
  ASSERT_TRUE(run(clear_history(env_, room_)));
  // Clearing again overwrites the earlier moment; 5 s on the virtual clock is 5000 in
  // milliseconds.
  EXPECT_EQ(cleared(), first + 5000);
  EXPECT_EQ(updates_->count(), 2);

  server_.add_fault(
      homeserver::Fault{.kind = homeserver::Fault::Kind::status, .path_contains = "/account_data/"});
  clock_.advance(std::chrono::seconds(5));
  EXPECT_FALSE(run(clear_history(env_, room_)));
  // The clock stands at 10 s after the first clear, but the refused request leaves the mark at 5
  // s.
  EXPECT_EQ(cleared(), first + 5000);
  EXPECT_EQ(updates_->count(), 2);
  EXPECT_EQ(run(clear_history(env_, "!unknown:localhost")).error().message(),
            "unknown room !unknown:localhost");
}

}  // namespace
}  // namespace brelk::chat
