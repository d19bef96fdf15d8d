// A room's timeline skipped events while the user was away: the filler pages the gap from the homeserver
// double and keeps the cached list contiguous.
#include "core/chat/gap_fill.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/chat/history_page.h"
#include "core/chat/test_support.h"
#include "platform/matrix/client.h"

namespace brelk::chat {
namespace {

using nlohmann::json;
namespace asio = boost::asio;

class GapFillTest : public testing::ChatWorld {
 protected:
  void SetUp() override {
    ChatWorld::SetUp();
    server_.with_world([this](homeserver::World& world) {
      world.set_clock([this] { return server_ms_ += 10; });
      return 0;
    });
    host_->window_exists = true;
  }

  void send_texts(int count, const std::string& prefix) {
    for (int i = 0; i < count; ++i) {
      auto sent = run(alice_->send_event(room_, "m.room.message",
                                         json{{"msgtype", "m.text"}, {"body", prefix + std::to_string(i)}}));
      ASSERT_TRUE(sent) << sent.error().chain_text();
    }
  }

  // The newest `count` messages into the cache, as a sync or a first load brings them; the page's end.
  std::optional<std::string> cache_newest(int count) {
    auto page = run(fetch_history_page(alice_, rooms_, room_, std::nullopt, count));
    EXPECT_TRUE(page) << page.error().chain_text();
    with_state([&](state::AppState& state) { return collect_room_messages(state, room_, page->batch); });
    return page->end;
  }

  std::vector<state::MessageRecord> cached() {
    return with_state([&](state::AppState& state) { return state.messages[room_]; });
  }

  // The gap as the session reports it: the token before the newest `delivered` messages, and the time of
  // the oldest of them; the messages cached before it become the anchors.
  struct Gap {
    std::optional<std::string> token;
    std::uint64_t ts = 0;
  };
  Gap report_gap(int delivered, std::uint64_t generation) {
    Gap gap;
    gap.token = cache_newest(delivered);
    const auto list = cached();
    gap.ts = list.empty() ? 0 : std::ranges::max(list, {}, &state::MessageRecord::ts).ts;
    auto page = run(fetch_history_page(alice_, rooms_, room_, std::nullopt, delivered));
    for (const auto& message : page->batch.messages) {
      gap.ts = std::min(gap.ts, message.ts);
    }
    with_state([&](state::AppState& state) {
      std::set<std::string> anchors;
      for (const auto& message : state.messages[room_]) {
        if (message.ts < gap.ts) {
          anchors.insert(message.id);
        }
      }
      state.pending_gap_fills[room_] = state::GapFill{std::move(anchors), generation};
      state.history_tokens[room_] = "older-than-the-cache";
      return 0;
    });
    return gap;
  }

  void fill(const Gap& gap, std::uint64_t generation) {
    run(filler_.fill_history_gap(brelk_, room_, generation, gap.token, gap.ts));
  }

  std::optional<std::optional<std::string>> token() {
    return with_state([&](state::AppState& state) -> std::optional<std::optional<std::string>> {
      auto found = state.history_tokens.find(room_);
      if (found == state.history_tokens.end()) {
        return std::nullopt;
      }
      return std::optional<std::optional<std::string>>(std::in_place, found->second);
    });
  }

  bool pending() {
    return with_state([&](state::AppState& state) { return state.pending_gap_fills.contains(room_); });
  }

  std::atomic<std::int64_t> server_ms_{1'700'000'000'000};
  HistoryGapFiller filler_{clock_, std::make_shared<testing::FakeRoomSource>(rooms_), *host_, *host_};
};

TEST_F(GapFillTest, AShortGapIsClosedAndNothingIsDropped) {
  send_texts(80, "old ");
  cache_newest(5);
  send_texts(40, "missed ");
  send_texts(5, "new ");
  const Gap gap = report_gap(5, 1);
  const int updates = updates_->count();

  fill(gap, 1);
  EXPECT_EQ(cached().size(), 105U);  // the cached five and the page that met them
  EXPECT_EQ(token(), std::optional<std::optional<std::string>>("older-than-the-cache"));
  EXPECT_FALSE(pending());
  EXPECT_EQ(updates_->count(), updates + 1);
}

TEST_F(GapFillTest, AfterALongOfflinePeriodTheStaleMessagesGoAndPagingGoesOnFromTheGap) {
  send_texts(3, "old ");
  cache_newest(3);
  send_texts(350, "missed ");
  send_texts(5, "new ");
  const Gap gap = report_gap(5, 1);

  fill(gap, 1);
  const auto list = cached();
  EXPECT_EQ(list.size(), 305U);  // three pages of the gap and what the sync brought
  for (const auto& message : list) {
    EXPECT_FALSE(message.text.starts_with("old ")) << message.text;
  }
  auto end = token();
  ASSERT_TRUE(end && *end);
  // The next page of history continues right where the third page stopped.
  auto next = run(fetch_history_page(alice_, rooms_, room_, **end, 100));
  ASSERT_TRUE(next);
  ASSERT_EQ(next->batch.messages.size(), 53U);
  EXPECT_EQ(next->batch.messages.back().text, "missed 49");
}

TEST_F(GapFillTest, TheStartOfTheRoomEndsPagingWithoutDropping) {
  send_texts(5, "only ");
  Gap gap = report_gap(2, 1);
  with_state([&](state::AppState& state) {
    state.pending_gap_fills[room_].known = {"$not-in-this-room"};
    return 0;
  });
  fill(gap, 1);
  EXPECT_EQ(token(), std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
  EXPECT_EQ(cached().size(), 5U);
}

TEST_F(GapFillTest, ASupersededFillChangesNothing) {
  send_texts(3, "old ");
  cache_newest(3);
  send_texts(20, "missed ");
  const Gap gap = report_gap(2, 2);
  const auto before = cached();
  const int updates = updates_->count();
  fill(gap, 1);
  EXPECT_EQ(cached().size(), before.size());
  EXPECT_TRUE(pending());
  EXPECT_EQ(updates_->count(), updates);
}

TEST_F(GapFillTest, AFailingRoomIsTriedTwiceThenTheStaleMessagesGo) {
  send_texts(3, "old ");
  cache_newest(3);
  send_texts(4, "new ");
  const Gap gap = report_gap(4, 1);
  rooms_->known.clear();
  host_->window_exists = false;
  const int updates = updates_->count();

  auto done =
      asio::co_spawn(pool_, filler_.fill_history_gap(brelk_, room_, 1, gap.token, gap.ts), asio::use_future);
  ASSERT_TRUE(testing::eventually([&] { return clock_.sleepers() == 1; }));
  clock_.advance(kGapRetryDelay);
  done.get();
  EXPECT_EQ(cached().size(), 4U);
  EXPECT_FALSE(token().has_value());
  EXPECT_EQ(updates_->count(), updates);  // no main window: nothing pushed
}

}  // namespace
}  // namespace brelk::chat
