/*
 * Checks SyncContext against a homeserver double, and two helpers without one. In most tests Bob
 * writes to a room he shares with Alice, and Alice syncs with a handler that records what reaches
 * it. The recorded messages, the stored token and the number of /sync requests in the server's log
 * together show which answers were processed, which were dropped and which were never asked for
 * twice.
 */
#include "platform/matrix/sync_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "platform/matrix/asked_sync.h"
#include "platform/matrix/paging_token.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::matrix {
namespace {

namespace asio = boost::asio;
using std::chrono::milliseconds;

class SyncContextTest : public ::testing::Test {
 protected:
  std::string shared_room(Client& alice, Client& bob) {
    auto room = accounts_.run(alice.create_room(json{{"name", "Plans"}, {"invite", {"@bob:localhost"}}}));
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(room) << room.error().chain_text();
    EXPECT_TRUE(accounts_.run(bob.join(*room)));
    return *room;
  }
  void say(Client& client, const std::string& room, const std::string& text) {
    auto sent =
        accounts_.run(client.send_event(room, "m.room.message", json{{"msgtype", "m.text"}, {"body", text}}));
    // A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(sent) << sent.error().chain_text();
  }
  // With the default timeout of zero the request does not wait for news, so a sync with nothing
  // new ends at once.
  Result<std::string> sync(Client& client, milliseconds timeout = milliseconds(0)) {
    return accounts_.run(client.sync_context()->sync_once(client, {.timeout = timeout}));
  }

  // accounts_ is built on server_, so server_ is declared first and destroyed last.
  homeserver::Server server_;
  testing::TestAccounts accounts_{server_};
};

TEST_F(SyncContextTest, EachProcessedAnswerIsBroadcastWithItsRoomsTimelines) {
  auto alice = accounts_.signed_in("alice");
  auto bob = accounts_.signed_in("bob");
  const std::string room = shared_room(*alice, *bob);
  auto sync_side = alice->sync_context();
  // Takes in the room's creation and the join, so the next answer starts from a stored token and
  // brings the messages sent below.
  ASSERT_TRUE(sync(*alice));
  auto updates = sync_side->subscribe_room_updates();

  // More messages than a timeline carries: the answer says the timeline is limited.
  for (int i = 0; i < 12; ++i) {
    say(*bob, room, "m" + std::to_string(i));
  }
  ASSERT_TRUE(sync(*alice));
  auto item = accounts_.run(updates.receive());
  auto* update = std::get_if<std::shared_ptr<const RoomUpdates>>(&item);
  ASSERT_TRUE(update);
  ASSERT_TRUE((*update)->joined.contains(room));
  const auto& timeline = (*update)->joined.at(room);
  // Of the 12 messages the answer carries 10. limited tells of the gap, and prev_batch is the
  // token for paging back to the other two.
  EXPECT_TRUE(timeline.limited);
  EXPECT_TRUE(timeline.prev_batch.has_value());
  EXPECT_EQ(timeline.events.size(), 10u);

  sync_side->close();
  // After close the receiver gets BroadcastClosed instead of waiting for another update.
  auto closed = accounts_.run(updates.receive());
  EXPECT_TRUE(std::holds_alternative<rt::BroadcastClosed>(closed));
}

TEST_F(SyncContextTest, OverlappingSyncsHandEachEventToTheHandlersOnce) {
  auto alice = accounts_.signed_in("alice");
  auto bob = accounts_.signed_in("bob");
  const std::string room = shared_room(*alice, *bob);
  ASSERT_TRUE(sync(*alice));
  // Atomic, because the handler runs on the pool's threads while the test reads the count from its
  // own.
  std::atomic<int> seen{0};
  alice->sync_context()->add_handler(EventKind::timeline, "m.room.message",
                                     [&](const json&, const EventContext&) { ++seen; });
  say(*bob, room, "once");
  // The test holds for either timing. If both requests start from the same token, the answer
  // processed second is dropped; if the second sync starts after the first has stored its token,
  // it asks from there and the message is not in its answer.
  auto first =
      asio::co_spawn(accounts_.pool(), alice->sync_context()->sync_once(*alice, {.timeout = milliseconds(0)}),
                     asio::use_future);
  auto second =
      asio::co_spawn(accounts_.pool(), alice->sync_context()->sync_once(*alice, {.timeout = milliseconds(0)}),
                     asio::use_future);
  // The sync whose answer was dropped succeeds as well: it returns the stored token, not an error.
  ASSERT_TRUE(first.get());
  ASSERT_TRUE(second.get());
  EXPECT_EQ(seen.load(), 1);

  // Dropped handlers see nothing more.
  alice->sync_context()->clear_handlers();
  // The sync still processes this message and moves the token on, but runs an empty handler set,
  // so the count stays at 1.
  say(*bob, room, "unseen");
  ASSERT_TRUE(sync(*alice));
  EXPECT_EQ(seen.load(), 1);
}

TEST_F(SyncContextTest, AHandlerThatCannotReadAnEventSkipsItAndTheAnswerIsStillKept) {
  auto alice = accounts_.signed_in("alice");
  auto bob = accounts_.signed_in("bob");
  const std::string room = shared_room(*alice, *bob);
  ASSERT_TRUE(sync(*alice));
  std::vector<std::string> bodies;
  alice->sync_context()->add_handler(EventKind::timeline, "m.room.message",
                                     [&](const json& event, const EventContext&) {
                                       bodies.push_back(event.at("content").at("body").get<std::string>());
                                     });
  // say sends text bodies, so the event with the number 5 as its body is put into the room
  // directly. get<std::string>() throws a json::exception on it before push_back runs, and deliver
  // catches that.
  server_.with_world([&](homeserver::World& world) {
    world.append_raw(room, json{{"type", "m.room.message"}, {"content", {{"body", 5}}}});
    return 0;
  });
  say(*bob, room, "after");
  auto token = sync(*alice);
  ASSERT_TRUE(token) << token.error().chain_text();
  EXPECT_THAT(bodies, ::testing::ElementsAre("after"));
  // The stored token is the one returned, so the unreadable event is behind it and will not come
  // again with the next sync.
  EXPECT_EQ(alice->sync_context()->stores().since_token().value(), std::optional<std::string>(*token));
}

// The sync requests the double has seen so far.
std::size_t sync_requests(const homeserver::Server& server) {
  // Counts the log lines that end in /sync, so requests for signing in, rooms and messages are
  // left out.
  const auto log = server.request_log();
  return static_cast<std::size_t>(
      std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.ends_with("/sync"); }));
}

TEST_F(SyncContextTest, TheFirstSyncFromNoTokenProcessesTheAnswerAskedBeforeIt) {
  auto alice = accounts_.signed_in("alice");
  auto bob = accounts_.signed_in("bob");
  const std::string room = shared_room(*alice, *bob);
  say(*bob, room, "before");
  std::vector<std::string> bodies;
  alice->sync_context()->add_handler(EventKind::timeline, "m.room.message",
                                     [&](const json& event, const EventContext&) {
                                       bodies.push_back(event.at("content").at("body").get<std::string>());
                                     });
  // There has been no sync yet, so the store holds no token. That equals the nullopt this request
  // is asked from, and sync_once accepts its answer.
  alice->sync_context()->hand_over_first_sync(
      AskedSync::ask(accounts_.pool().get_executor(), alice, {.timeout = milliseconds(0)}, std::nullopt));
  auto token = sync(*alice);
  ASSERT_TRUE(token) << token.error().chain_text();
  EXPECT_THAT(bodies, ::testing::ElementsAre("before"));
  EXPECT_EQ(alice->sync_context()->stores().since_token().value(), std::optional<std::string>(*token));
  // The one request is the one asked beforehand; sync_once sent none of its own.
  EXPECT_EQ(sync_requests(server_), 1u);

  // Taken once: the next sync asks from the stored token.
  say(*bob, room, "after");
  ASSERT_TRUE(sync(*alice));
  EXPECT_THAT(bodies, ::testing::ElementsAre("before", "after"));
  EXPECT_EQ(sync_requests(server_), 2u);
}

TEST_F(SyncContextTest, AnAnswerAskedFromNoTokenIsDroppedOnceTheStoreHoldsOne) {
  auto alice = accounts_.signed_in("alice");
  auto bob = accounts_.signed_in("bob");
  const std::string room = shared_room(*alice, *bob);
  say(*bob, room, "before");
  // Stores a token, so the request asked from nullopt below no longer matches the store.
  ASSERT_TRUE(sync(*alice));
  std::vector<std::string> bodies;
  alice->sync_context()->add_handler(EventKind::timeline, "m.room.message",
                                     [&](const json& event, const EventContext&) {
                                       bodies.push_back(event.at("content").at("body").get<std::string>());
                                     });
  say(*bob, room, "after");
  alice->sync_context()->hand_over_first_sync(
      AskedSync::ask(accounts_.pool().get_executor(), alice, {.timeout = milliseconds(0)}, std::nullopt));
  ASSERT_TRUE(sync(*alice));
  // An answer asked from no token would have brought "before" again. Its absence shows that the
  // sync used its own request from the stored token.
  EXPECT_THAT(bodies, ::testing::ElementsAre("after"));
}

// A saved session asks its first sync from the stored token before its encryption is open.
TEST_F(SyncContextTest, AnAnswerAskedFromTheStoredTokenIsProcessedAndOneAskedFromAnOlderOneIsDropped) {
  auto alice = accounts_.signed_in("alice");
  auto bob = accounts_.signed_in("bob");
  const std::string room = shared_room(*alice, *bob);
  // The token this returns is also the one stored, so a request asked from it matches until the
  // next sync replaces it.
  auto older = sync(*alice);
  ASSERT_TRUE(older) << older.error().chain_text();
  std::vector<std::string> bodies;
  alice->sync_context()->add_handler(EventKind::timeline, "m.room.message",
                                     [&](const json& event, const EventContext&) {
                                       bodies.push_back(event.at("content").at("body").get<std::string>());
                                     });
  say(*bob, room, "asked early");
  // Earlier syncs are in the log too, so later counts are compared with this one.
  const auto requests = sync_requests(server_);
  alice->sync_context()->hand_over_first_sync(
      AskedSync::ask(accounts_.pool().get_executor(), alice, {.timeout = milliseconds(0)}, *older));
  auto token = sync(*alice);
  ASSERT_TRUE(token) << token.error().chain_text();
  EXPECT_THAT(bodies, ::testing::ElementsAre("asked early"));
  // One request more, the one asked early: the sync took its answer and sent none.
  EXPECT_EQ(sync_requests(server_), requests + 1);
  EXPECT_EQ(alice->sync_context()->stores().since_token().value(), std::optional<std::string>(*token));

  // Asked from the token before: the store has moved on, so the sync asks again from where it is.
  say(*bob, room, "after");
  alice->sync_context()->hand_over_first_sync(
      AskedSync::ask(accounts_.pool().get_executor(), alice, {.timeout = milliseconds(0)}, *older));
  ASSERT_TRUE(sync(*alice));
  // Had the answer from the older token been processed, "asked early" would be here twice.
  EXPECT_THAT(bodies, ::testing::ElementsAre("asked early", "after"));
  // The dropped request may still be on its way; the sync's own one has been answered.
  EXPECT_GE(sync_requests(server_), requests + 2);
}

TEST_F(SyncContextTest, TheAskedRequestsFailureIsTheFirstSyncsAndItIsNotKept) {
  auto alice = accounts_.signed_in("alice");
  // The fault meets the request asked beforehand, and the later sync gets through.
  server_.add_fault({.kind = homeserver::Fault::Kind::status, .path_contains = "/sync", .status = 500});
  alice->sync_context()->hand_over_first_sync(
      AskedSync::ask(accounts_.pool().get_executor(), alice, {.timeout = milliseconds(0)}, std::nullopt));
  // The sync reports the asked request's failure and does not retry by itself. Nothing is stored,
  // so the next sync again starts from no token.
  EXPECT_FALSE(sync(*alice));
  EXPECT_EQ(alice->sync_context()->stores().since_token().value(), std::nullopt);
  auto again = sync(*alice);
  ASSERT_TRUE(again) << again.error().chain_text();
  // The failed request and the second sync's own. The failed one was taken out of the context when
  // the first sync used it.
  EXPECT_EQ(sync_requests(server_), 2u);
}

TEST(TakeRoomUpdates, ReadsTimelinesOfAnyShape) {
  // Each room has its own defect: !odd:x has wrong types in all three fields, !none:x is a string
  // instead of an object, and !long:x has no events. Just !ok:x is well formed.
  const json response = json::parse(R"({"rooms": {
    "join": {
      "!odd:x": {"timeline": {"limited": "yes", "prev_batch": 5, "events": {"a": {}}}},
      "!none:x": "x",
      "!ok:x": {"timeline": {"limited": true, "prev_batch": "p1", "events": [{"type": "m.room.message"}]}},
      "!long:x": {"timeline": {"limited": true, "prev_batch": "LONG"}}},
    "leave": [],
    "invite": {"!i:x": {}}}})");
  RoomUpdates updates;
  json with_long = response;
  // One byte over the limit, the shortest token that must be refused.
  with_long["rooms"]["join"]["!long:x"]["timeline"]["prev_batch"] =
      std::string(kMaxPagingTokenBytes + 1, 'p');
  ASSERT_NO_THROW(updates = take_room_updates(with_long));
  // A malformed room still gets an entry, with default values, so all four are here.
  ASSERT_EQ(updates.joined.size(), 4u);
  EXPECT_TRUE(updates.joined["!long:x"].limited);
  EXPECT_FALSE(updates.joined["!long:x"].prev_batch) << "a token too long to send back is not kept";
  for (const char* room : {"!odd:x", "!none:x"}) {
    EXPECT_FALSE(updates.joined[room].limited) << room;
    EXPECT_FALSE(updates.joined[room].prev_batch) << room;
    EXPECT_TRUE(updates.joined[room].events.empty()) << room;
  }
  EXPECT_TRUE(updates.joined["!ok:x"].limited);
  EXPECT_EQ(updates.joined["!ok:x"].prev_batch, "p1");
  EXPECT_EQ(updates.joined["!ok:x"].events.size(), 1u);
  // The leave section is an array, not an object, so no room is read from it.
  EXPECT_TRUE(updates.left.empty());
  EXPECT_THAT(updates.invited, ::testing::ElementsAre("!i:x"));
}

TEST(MatrixErrorIn, FindsTheServersAnswerInAnErrorChain) {
  // context() wraps the error in another layer, so the server's answer has to be found beneath it.
  Error error =
      MatrixError{.status = 401, .errcode = "M_UNKNOWN_TOKEN", .error = "Token expired"}.to_error().context(
          "sync");
  auto found = matrix_error_in(error);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->status, 401);
  EXPECT_EQ(found->errcode, "M_UNKNOWN_TOKEN");
  EXPECT_EQ(found->error, "Token expired");
  // An answer without an errcode, as a gateway may send, is still found by its status.
  auto bare = matrix_error_in(MatrixError{.status = 502, .error = "Bad Gateway"}.to_error());
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->errcode, "");
  // The connection failed before any answer came, so there is none to find.
  EXPECT_FALSE(matrix_error_in(Error("error sending request: connection refused")));
  // Words alone are no answer: only an error made from one carries it.
  EXPECT_FALSE(matrix_error_in(Error("[401 / M_UNKNOWN_TOKEN] Token expired")));
}

}  // namespace
}  // namespace brelk::matrix
