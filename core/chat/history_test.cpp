/*
 * Drives history paging, reactions, unread marks and the message seams against a fake homeserver,
 * with bob writing and alice's client reading. A test first shapes the server through sent
 * messages, raw events or injected faults, then runs the coroutine under test and compares its
 * result, the cached state and often the server's request log. Cached state is reached through
 * with_state, also to change it by hand between two steps. Where that change must happen while a
 * request is in flight, the coroutine is spawned on the pool and the test waits for a visible sign
 * of its progress before touching the state.
 */
#include "core/chat/history.h"

#include <algorithm>
#include <set>

#include "core/chat/fetched_events.h"
#include "core/chat/reactions.h"
#include "core/chat/test_support.h"
#include "core/chat/unread_marks.h"
#include "platform/matrix/paging_token.h"

namespace brelk::chat {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

class HistoryTest : public testing::ChatWorld {
 protected:
  // The client is a parameter so that a test picks the author; the returned event id serves as the
  // target of reactions and marks.
  std::string say(matrix::Client& who, const std::string& body) {
    auto id = run(who.send_event(room_, "m.room.message", json{{"msgtype", "m.text"}, {"body", body}}));
    EXPECT_TRUE(id) << id.error().chain_text();
    return *id;
  }

  // Keeps the order of the cached list, so one comparison with the sent texts covers order, gaps
  // and duplicates together.
  std::vector<std::string> cached_texts() {
    return with_state([&](state::AppState& state) {
      std::vector<std::string> texts;
      for (const auto& m : state.messages[room_]) {
        texts.push_back(m.text);
      }
      return texts;
    });
  }

  // A failed fetch is reported and then read as the default progress, nothing loaded and no more,
  // so a paging loop built on it stops instead of running on.
  HistoryProgress progress(bool more) {
    auto loaded = run(fetch_history(env_, room_, more));
    EXPECT_TRUE(loaded) << loaded.error().chain_text();
    return loaded.value_or(HistoryProgress{});
  }
  std::size_t load(bool more) { return progress(more).loaded; }
};

TEST_F(HistoryTest, ARoomOfTenThousandReactionsIsPagedThroughToItsMessage) {
  const std::string target = say(*bob_, "the only message");
  // The reactions go straight into the server's world rather than through 10,000 requests. They
  // are appended after the message, so paging backwards meets all of them before it.
  server_.with_world([&](homeserver::World& world) {
    for (int i = 0; i < 10'000; ++i) {
      world.append_raw(
          room_,
          json{{"type", "m.reaction"},
               {"event_id", "$reaction" + std::to_string(i)},
               {"sender", "@bob:localhost"},
               {"origin_server_ts", 2'000'000 + i},
               {"content",
                {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", "👍"}}}}}});
    }
    return 0;
  });
  // Ten pages of reactions use up the call's limit: no message was found, but the start was not
  // reached either, hence 0 loaded together with `more`.
  EXPECT_EQ(progress(false), (HistoryProgress{.loaded = 0, .more = true}));
  int calls = 0;
  // Each further call goes on where the last one stopped. The loop ends at the first call that
  // brings a message; the 20th call without one fails the test.
  for (HistoryProgress page = progress(true); page.loaded == 0; page = progress(true)) {
    ASSERT_TRUE(page.more) << "a call without a message says older history remains until the start";
    ASSERT_LT(++calls, 20);
  }
  EXPECT_EQ(cached_texts(), std::vector<std::string>{"the only message"});
}

// A server that repeats one end token could keep a client asking for the same page. Paging has to
// see that the token did not move and take the room as finished.
TEST_F(HistoryTest, AServerWhosePagesEndWhereTheyStartedEndsThePaging) {
  for (int i = 0; i < 200; ++i) {
    say(*bob_, "hidden " + std::to_string(i));
  }
  // Every page brings one event that makes no message and ends at the first page's end.
  auto first_end = std::make_shared<std::string>();
  // The remembered token sits behind a shared pointer, so the value noted on the first answer is
  // still there when later answers are rewritten.
  server_.add_fault({.kind = homeserver::Fault::Kind::rewrite,
                     .path_contains = "/messages",
                     .rewrite =
                         [first_end](std::string body) {
                           auto answer = json::parse(body);
                           if (first_end->empty()) {
                             *first_end = answer["end"].get<std::string>();
                           }
                           // One event stays in the chunk because an empty page would end the
                           // paging by itself, and the repeated token would go untested.
                           answer["chunk"] = json::array({answer["chunk"][0]});
                           answer["chunk"][0]["type"] = "m.room.topic";
                           answer["end"] = *first_end;
                           return answer.dump();
                         },
                     .times = -1});
  // The first request starts at the live end and ends at token T; the second starts at T and ends
  // at T again. That stops the paging after exactly two requests, well before the ten-page limit.
  EXPECT_EQ(progress(false), (HistoryProgress{.loaded = 0, .more = false}));
  const auto log = server_.request_log();
  EXPECT_EQ(std::ranges::count_if(log, [](const std::string& line) { return line.ends_with("/messages"); }),
            2);
}

// A token too long to send back would fail every later page of the room: paging ends at it instead.
TEST_F(HistoryTest, APageEndingInAnOverlongTokenIsTheLastPage) {
  for (int i = 0; i < 100; ++i) {
    say(*bob_, "message " + std::to_string(i));
  }
  server_.add_fault({.kind = homeserver::Fault::Kind::rewrite,
                     .path_contains = "/messages",
                     .rewrite =
                         [](std::string body) {
                           auto answer = json::parse(body);
                           // One byte over the limit is the shortest token that must be refused.
                           answer["end"] = std::string(matrix::kMaxPagingTokenBytes + 1, 't');
                           return answer.dump();
                         },
                     .times = -1});
  const HistoryProgress first = progress(false);
  // The page's messages are still merged although its token is dropped, and the next call then
  // finds the start already known.
  EXPECT_GT(first.loaded, 0u);
  EXPECT_FALSE(first.more);
  EXPECT_EQ(progress(true), (HistoryProgress{.loaded = 0, .more = false}));
}

TEST_F(HistoryTest, ARoomOfFiveHundredMessagesPagesBackToItsStartWithoutGapsOrDuplicates) {
  std::vector<std::string> sent;
  for (int i = 0; i < 500; ++i) {
    sent.push_back("message " + std::to_string(i));
    say(*bob_, sent.back());
  }
  // The 60 newest messages arrive as one page with a single update to the UI.
  EXPECT_EQ(load(false), 60u);
  EXPECT_EQ(updates_->count(), 1);
  int calls = 0;
  // The remaining 440 messages have to arrive in at most 19 calls that bring something; the call
  // that brings nothing ends the loop.
  while (load(true) > 0) {
    ASSERT_LT(++calls, 20);
  }
  EXPECT_EQ(cached_texts(), sent);
  EXPECT_EQ(progress(true), (HistoryProgress{.loaded = 0, .more = false}));
  // An entry without a token records that the start was reached. A room that was not paged yet has
  // no entry at all, so the two cases must stay distinct.
  EXPECT_TRUE(
      with_state([&](state::AppState& state) { return state.history_tokens.at(room_) == std::nullopt; }));
  const auto requests = server_.request_log().size();
  EXPECT_EQ(load(true), 0u);
  EXPECT_EQ(server_.request_log().size(), requests) << "the start is known: no request";
}

// Without a stored token the paging needs a position on the server, which it gets by asking for
// the context of a cached message.
TEST_F(HistoryTest, PagingARoomNeverPagedStartsBeforeTheOldestCachedMessage) {
  for (int i = 0; i < 5; ++i) {
    say(*bob_, "early " + std::to_string(i));
  }
  auto newest = say(*bob_, "live");
  with_state([&](state::AppState& state) {
    // The cache holds one event the server knows and one local item still being sent. The local id
    // means nothing to the server, so the position has to come from "live".
    state.messages[room_].push_back({.id = newest, .author = "@bob:localhost", .text = "live", .ts = 1});
    state.messages[room_].push_back(
        {.id = "local-1", .author = "@alice:localhost", .text = "sending", .ts = 2});
    return 0;
  });
  // Five older messages are new; "live" must not be merged a second time, which leaves 5 + 2 = 7
  // cached.
  EXPECT_EQ(load(true), 5u);
  bool asked_context = false;
  for (const auto& line : server_.request_log()) {
    asked_context = asked_context || line.find("/context/") != std::string::npos;
  }
  EXPECT_TRUE(asked_context);
  EXPECT_EQ(cached_texts().size(), 7u);
}

TEST_F(HistoryTest, APageThatArrivesAfterTheSessionChangedIsNotMerged) {
  say(*bob_, "for alice only");
  server_.add_fault(
      {.kind = homeserver::Fault::Kind::latency, .path_contains = "/messages", .latency = 300ms});
  // Spawned instead of run, because the test thread has to swap the client while the delayed
  // answer is outstanding.
  auto loading = asio::co_spawn(pool_, fetch_history(env_, room_, false), asio::use_future);
  // The request must be on the server before the swap; otherwise the fetch could start with bob's
  // client and the test would prove nothing.
  ASSERT_TRUE(testing::eventually([&] {
    for (const auto& line : server_.request_log()) {
      if (line.find("/messages") != std::string::npos) {
        return true;
      }
    }
    return false;
  }));
  with_state([&](state::AppState& state) {
    state.client = bob_;  // alice signed out and bob signed in meanwhile
    return 0;
  });
  auto loaded = loading.get();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().chain_text(), "not logged in");
  // Neither messages nor a paging token may remain, since both belong to alice's session and would
  // mislead bob's.
  with_state([&](state::AppState& state) {
    EXPECT_TRUE(state.messages[room_].empty());
    EXPECT_FALSE(state.history_tokens.contains(room_));
    return 0;
  });
}

TEST_F(HistoryTest, AReactionThatLandsAfterTheSessionChangedLeavesTheNewStateAlone) {
  auto target = say(*bob_, "react to me");
  server_.add_fault(
      {.kind = homeserver::Fault::Kind::latency, .path_contains = "m.reaction", .latency = 300ms});
  auto toggling = asio::co_spawn(pool_, toggle_reaction(env_, room_, target, "👍"), asio::use_future);
  // The in-flight entry shows that the toggle has recorded its start in the old state, so the swap
  // below falls between its start and its end.
  ASSERT_TRUE(testing::eventually(
      [&] { return with_state([](state::AppState& state) { return !state.reactions_in_flight.empty(); }); }));
  with_state([&](state::AppState& state) {
    state.client = bob_;
    state.reactions_in_flight.clear();  // a new session starts with a fresh record
    return 0;
  });
  // The toggle still succeeds, as the reaction did reach the server; what it must not do is write
  // its outcome into the new session's state.
  EXPECT_TRUE(toggling.get());
  with_state([&](state::AppState& state) {
    EXPECT_TRUE(state.room_reactions[room_].empty());
    EXPECT_TRUE(state.reactions_in_flight.empty());
    return 0;
  });
}

TEST_F(HistoryTest, InvalidRoomAndSignedOutFail) {
  // Asked while still signed in, so this failure comes from the malformed room id and not from the
  // missing client.
  auto bad = run(fetch_history(env_, "abc", true));
  ASSERT_FALSE(bad);
  with_state([](state::AppState& state) {
    state.client.reset();
    return 0;
  });
  auto out = run(fetch_history(env_, room_, false));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().chain_text(), "not logged in");
}

TEST_F(HistoryTest, ReactionsToggleAndASecondClickInFlightSendsNothing) {
  auto target = say(*bob_, "react to me");
  ASSERT_TRUE(run(toggle_reaction(env_, room_, target, "👍")));
  auto own = with_state([&](state::AppState& state) { return state.room_reactions[room_]; });
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].sender, "@alice:localhost");
  EXPECT_EQ(updates_->count(), 1);

  // An entry placed by hand stands in for a first click whose request is still running. The second
  // click then succeeds without sending anything.
  with_state([&](state::AppState& state) {
    state.reactions_in_flight.insert({room_, target, "🎉"});
    return 0;
  });
  const auto requests = server_.request_log().size();
  ASSERT_TRUE(run(toggle_reaction(env_, room_, target, "🎉")));
  EXPECT_EQ(server_.request_log().size(), requests);

  // Toggling the same key again takes the reaction back. The one entry left in flight is the 🎉
  // placed above, so the finished toggles removed their own.
  ASSERT_TRUE(run(toggle_reaction(env_, room_, target, "👍")));
  EXPECT_TRUE(with_state([&](state::AppState& state) { return state.room_reactions[room_].empty(); }));
  EXPECT_TRUE(with_state([&](state::AppState& state) { return state.reactions_in_flight.size() == 1; }));

  // A toggle refused for an unknown room must not leave an in-flight entry behind, or later clicks
  // on that key would be ignored.
  rooms_->known.clear();
  auto unknown = run(toggle_reaction(env_, room_, target, "👀"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().chain_text(), "unknown room " + room_);
  EXPECT_TRUE(with_state([&](state::AppState& state) { return state.reactions_in_flight.size() == 1; }));
}

TEST_F(HistoryTest, MarkingUnreadCountsFromTheMarkedMessageAndSetsTheServerFlag) {
  with_state([&](state::AppState& state) {
    state.messages[room_] = {
        {.id = "$1", .author = "@bob:localhost", .text = "a", .ts = 1},
        {.id = "$2", .author = "@bob:localhost", .text = "b", .ts = 2},
        {.id = "$3", .author = "@alice:localhost", .text = "mine", .ts = 3},
        {.id = "$4", .author = "@bob:localhost", .ts = 4, .deleted = true},
        {.id = "$5", .author = "@bob:localhost", .text = "c", .ts = 5, .ping = true},
        {.id = "$6", .author = "@bob:localhost", .text = "d", .ts = 6},
    };
    state.open_room = room_;
    return 0;
  });
  // Counting from "$2" takes "$2", "$5" and "$6": the user's own "$3" and the deleted "$4" are
  // skipped, which gives 3. The ping on "$5" is the one mention.
  ASSERT_TRUE(run(mark_unread(env_, room_, "$2")));
  with_state([&](state::AppState& state) {
    EXPECT_EQ(state.unread[room_].count, 3u);
    EXPECT_EQ(state.unread[room_].mentions, 1u);
    EXPECT_EQ(state.marked_unread[room_], "$2");
    EXPECT_EQ(state.keep_unread, room_);
    // A message that is not cached still yields a count of 1, while starting at the user's own
    // "$3" counts "$5" and "$6".
    EXPECT_EQ(count_unread_from(state, room_, "$nowhere", "@alice:localhost").count, 1u);
    EXPECT_EQ(count_unread_from(state, room_, "$3", "@alice:localhost").count, 2u);
    return 0;
  });
  EXPECT_EQ(updates_->count(), 1);
  auto flag = run(alice_->account_data("m.marked_unread", room_));
  // Two checks in one: the request succeeded, and the account data exists.
  ASSERT_TRUE(flag && *flag);
  EXPECT_EQ(**flag, (json{{"unread", true}}));

  auto bad = run(mark_unread(env_, "abc", "$1"));
  EXPECT_FALSE(bad);
}

TEST_F(HistoryTest, ClearingTheMarkHappensOnlyForAFlaggedKnownRoom) {
  MessageSeams seams(std::make_shared<testing::FakeRoomSource>(rooms_));
  ASSERT_TRUE(run(alice_->set_account_data("m.marked_unread", json{{"unread", true}}, room_)));
  with_state([&](state::AppState& state) {
    // Clearing runs as a background task of the session, so the state needs its task holder before
    // the first spawn.
    state.session_tasks = std::make_shared<state::SessionTasks>(pool_.get_executor());
    seams.spawn_clear_marked_unread(state, room_);  // not flagged as of the last sync: nothing to do
    return 0;
  });
  rooms_->flagged = {room_};
  with_state([&](state::AppState& state) {
    seams.spawn_clear_marked_unread(state, room_);
    return 0;
  });
  // The request runs in the background, hence the polling. Clearing writes `unread` as false
  // rather than removing the account data.
  EXPECT_TRUE(testing::eventually([&] {
    auto flag = run(alice_->account_data("m.marked_unread", room_));
    return flag && *flag && **flag == json{{"unread", false}};
  }));
  // Inline markup comes back without a paragraph around it, and text without markup gives no HTML,
  // so that a plain message needs no formatted body.
  EXPECT_EQ(seams.markdown_to_html("**a**"), "<strong>a</strong>");
  EXPECT_EQ(seams.markdown_to_html("a"), std::nullopt);
}

}  // namespace
}  // namespace brelk::chat
