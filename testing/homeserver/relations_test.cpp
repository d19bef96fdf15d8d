/*
 * Tests relations, thread lists, bundled aggregations and room upgrades through client calls
 * against a test world. The fixture registers the users, signs in three clients and puts them in
 * one public room, and its helpers send replies and edits there. The order in which the tests send
 * events matters, as paging, thread order and the choice of the latest edit all depend on it. The
 * upgrade test uses a room of its own and also reads state straight from the world.
 */
#include <gtest/gtest.h>

#include "testing/homeserver/world_test_support.h"

namespace brelk::homeserver {
namespace {

using world_testing::Answer;
using world_testing::Client;

class Relations : public world_testing::WorldTest {
 protected:
  // The users are registered by the members below, before the clients sign in.
  void SetUp() override {
    // The public preset lets bob and eve join without an invite.
    room_ = create_room(alice_, {{"preset", "public_chat"}});
    EXPECT_EQ(bob_.call("POST", {"join", room_}).status, 200);
    EXPECT_EQ(eve_.call("POST", {"join", room_}).status, 200);
  }

  // The counter gives every send its own transaction id; under a repeated one the server could
  // take the request for a retry of the earlier send.
  std::string send(Client& who, json content, const std::string& type = "m.room.message") {
    auto answer = who.call("PUT", {"rooms", room_, "send", type, "r" + std::to_string(++txn_)}, content);
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body["event_id"];
  }

  std::string reply_in_thread(Client& who, const std::string& root, const std::string& text) {
    return send(who, {{"msgtype", "m.text"},
                      {"body", text},
                      {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", root}}}});
  }

  // The new text goes into m.new_content, and the starred body is the fallback for clients that
  // don't know edits. The sender needn't be the author of the original, which one test uses to
  // send an edit that must not count.
  std::string edit(Client& who, const std::string& original, const std::string& text) {
    return send(who, {{"msgtype", "m.text"},
                      {"body", "* " + text},
                      {"m.new_content", {{"msgtype", "m.text"}, {"body", text}}},
                      {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", original}}}});
  }

  // The rest holds the event id, optionally followed by a relation type and an event type, as the
  // endpoint's path takes them.
  Answer relations(Client& who, std::vector<std::string> rest,
                   std::map<std::string, std::string> query = {}) {
    std::vector<std::string> path = {"rooms", room_, "relations"};
    path.insert(path.end(), rest.begin(), rest.end());
    return who.call("GET", path, json::object(), query, "v1");
  }

  // Keeps the order of the chunk, so comparing the result checks the sorting as well as the
  // content.
  static std::vector<std::string> ids(const json& chunk) {
    std::vector<std::string> result;
    for (const auto& event : chunk)
      result.push_back(event["event_id"]);
    return result;
  }

  // Members are initialized in the order they are declared, so this runs the base set-up before
  // the logins below. Moved beneath them, it would let the clients sign in before the users exist.
  // The overriding SetUp() runs after construction and therefore doesn't call the base again.
  bool registered_ = [this] {
    WorldTest::SetUp();
    return true;
  }();
  Client alice_ = login("alice");
  Client bob_ = login("bob");
  Client eve_ = login("eve");
  std::string room_;
  int txn_ = 0;
};

// The reaction is sent between the two replies, so the unfiltered list shows that relation types
// are mixed in stream order and the filtered ones that it is left out.
TEST_F(Relations, RelationsPageThroughAThreadBothWaysAndFilterByTypes) {
  const std::string root = alice_.send_text(room_, "root");
  const std::string first = reply_in_thread(bob_, root, "one");
  const std::string reaction =
      send(eve_, {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", root}, {"key", "👍"}}}},
           "m.reaction");
  const std::string second = reply_in_thread(alice_, root, "two");

  auto all = relations(bob_, {root});
  ASSERT_EQ(all.status, 200) << all.body.dump();
  EXPECT_EQ(ids(all.body["chunk"]), (std::vector<std::string>{second, reaction, first}));
  EXPECT_FALSE(all.body.contains("next_batch"));

  // Newest first by default, a page at a time.
  auto page = relations(bob_, {root, "m.thread"}, {{"limit", "1"}});
  ASSERT_EQ(ids(page.body["chunk"]), std::vector<std::string>{second});
  ASSERT_TRUE(page.body.contains("next_batch")) << page.body.dump();
  // The token from the first page must lead to the older reply, without repeating the newer one or
  // skipping any.
  auto rest = relations(bob_, {root, "m.thread"}, {{"limit", "1"}, {"from", page.body["next_batch"]}});
  EXPECT_EQ(ids(rest.body["chunk"]), std::vector<std::string>{first});
  EXPECT_EQ(rest.body["prev_batch"], page.body["next_batch"]);
  // The page is full with its one event, but nothing follows it, so there must be no token.
  EXPECT_FALSE(rest.body.contains("next_batch")) << rest.body.dump();

  auto forward = relations(bob_, {root, "m.thread"}, {{"dir", "f"}, {"limit", "1"}});
  ASSERT_EQ(ids(forward.body["chunk"]), std::vector<std::string>{first});
  // Forwards the token names the next event itself, so the second reply has to be included.
  auto onward = relations(bob_, {root, "m.thread"}, {{"dir", "f"}, {"from", forward.body["next_batch"]}});
  EXPECT_EQ(ids(onward.body["chunk"]), std::vector<std::string>{second});

  EXPECT_EQ(ids(relations(bob_, {root, "m.annotation", "m.reaction"}).body["chunk"]),
            std::vector<std::string>{reaction});
  // The relation type fits the reaction but the event type doesn't: both filters must hold, and no
  // match is an empty chunk, not an error.
  EXPECT_TRUE(relations(bob_, {root, "m.annotation", "m.room.message"}).body["chunk"].empty());
}

// The edit relates to the reply and not to the root, so it is found only in the second round of
// the walk. It was sent last and comes first in the answer.
TEST_F(Relations, RecursionFollowsEditsOfThreadReplies) {
  const std::string root = alice_.send_text(room_, "root");
  const std::string reply = reply_in_thread(bob_, root, "one");
  const std::string fixed = edit(bob_, reply, "one!");
  EXPECT_EQ(ids(relations(bob_, {root}).body["chunk"]), std::vector<std::string>{reply});
  auto deep = relations(bob_, {root}, {{"recurse", "true"}});
  EXPECT_EQ(ids(deep.body["chunk"]), (std::vector<std::string>{fixed, reply}));
  EXPECT_EQ(deep.body["recursion_depth"], 2);
}

TEST_F(Relations, BadRequestsAreRefusedAsServersRefuseThem) {
  const std::string root = alice_.send_text(room_, "root");
  // Each case has a single mistake, so the expected error can come from one check only.
  const struct {
    std::vector<std::string> path;
    std::map<std::string, std::string> query;
    int status;
    const char* errcode;
  } cases[] = {
      {{"$nope"}, {}, 404, "M_NOT_FOUND"},
      {{root}, {{"dir", "up"}}, 400, "M_INVALID_PARAM"},
      {{root}, {{"limit", "many"}}, 400, "M_INVALID_PARAM"},
      {{root}, {{"from", "garbage"}}, 400, "M_INVALID_PARAM"},
      {{root}, {{"recurse", "yes"}}, 400, "M_INVALID_PARAM"},
  };
  for (const auto& bad : cases) {
    auto answer = relations(bob_, bad.path, bad.query);
    EXPECT_EQ(answer.status, bad.status) << answer.body.dump();
    EXPECT_EQ(answer.body["errcode"], bad.errcode) << answer.body.dump();
  }
  const std::string other = create_room(alice_);  // bob is not in it
  // The root belongs to the first room, yet the answer is 403 and not 404, because membership is
  // checked before the event.
  auto outsider = bob_.call("GET", {"rooms", other, "relations", root}, json::object(), {}, "v1");
  EXPECT_EQ(outsider.status, 403);
  auto threads = bob_.call("GET", {"rooms", room_, "threads"}, json::object(), {{"include", "mine"}}, "v1");
  EXPECT_EQ(threads.body["errcode"], "M_INVALID_PARAM");
}

// The replies arrive in the opposite order to their roots, so sorting by the roots' age would give
// the wrong result. The message without replies must not appear in the list at all.
TEST_F(Relations, ThreadsComeMostRecentlyActiveFirstAPageAtATime) {
  const std::string older = alice_.send_text(room_, "older thread");
  const std::string newer = bob_.send_text(room_, "newer thread");
  alice_.send_text(room_, "no thread");
  reply_in_thread(bob_, newer, "a");
  reply_in_thread(bob_, older, "b");  // the older root is now the more recently active one

  auto threads = [&](Client& who, std::map<std::string, std::string> query) {
    return who.call("GET", {"rooms", room_, "threads"}, json::object(), query, "v1").body;
  };
  auto first = threads(eve_, {{"limit", "1"}});
  ASSERT_EQ(ids(first["chunk"]), std::vector<std::string>{older});
  ASSERT_TRUE(first.contains("next_batch")) << first.dump();
  auto second = threads(eve_, {{"limit", "1"}, {"from", first["next_batch"]}});
  EXPECT_EQ(ids(second["chunk"]), std::vector<std::string>{newer});
  EXPECT_FALSE(second.contains("next_batch"));

  // Alice wrote the older root and nothing in the newer thread, where both root and reply are
  // bob's. Having sent the root is enough to count as taking part.
  EXPECT_EQ(ids(threads(alice_, {{"include", "participated"}})["chunk"]), std::vector<std::string>{older});
  // Eve has only joined the room, so this filter leaves her no thread.
  EXPECT_TRUE(threads(eve_, {{"include", "participated"}})["chunk"].empty());
  // This page was fetched by eve, which is why the summary says that the current user didn't
  // participate.
  const json summary = first["chunk"][0]["unsigned"]["m.relations"]["m.thread"];
  EXPECT_EQ(summary["count"], 1);
  EXPECT_EQ(summary["latest_event"]["content"]["body"], "b");
  EXPECT_EQ(summary["current_user_participated"], false);
}

// Sends one thread and one edited message, then expects the same bundles from four endpoints, so a
// path that serves events without bundling them fails under its own trace name.
TEST_F(Relations, ServedEventsCarryTheirThreadSummaryAndLatestEditWhereverTheyAreServed) {
  const std::string root = alice_.send_text(room_, "root");
  const std::string reply = reply_in_thread(bob_, root, "one");
  // This edit falls between the two replies. It must neither raise the thread's count above 2 nor
  // show up as its latest event.
  const std::string reply_edit = edit(bob_, reply, "one, fixed");
  const std::string last = reply_in_thread(eve_, root, "two");
  const std::string message = alice_.send_text(room_, "typo");
  edit(alice_, message, "first fix");
  const std::string latest_edit = edit(alice_, message, "second fix");
  // The newest edit of all, but from another sender, so alice's second fix must still win.
  edit(bob_, message, "not bob's to edit");

  auto check = [&](const json& served_root, const json& served_message, const std::string& where) {
    SCOPED_TRACE(where);
    const json thread = served_root["unsigned"]["m.relations"]["m.thread"];
    EXPECT_EQ(thread["count"], 2) << served_root.dump();
    EXPECT_EQ(thread["latest_event"]["event_id"], last);
    // The requests are alice's, who never replied; she takes part as the sender of the root.
    EXPECT_EQ(thread["current_user_participated"], true);
    EXPECT_EQ(served_message["unsigned"]["m.relations"]["m.replace"]["event_id"], latest_edit)
        << served_message.dump();
  };
  auto event = [&](const std::string& id) { return alice_.call("GET", {"rooms", room_, "event", id}).body; };
  check(event(root), event(message), "/event");
  const json context =
      alice_.call("GET", {"rooms", room_, "context", root}, json::object(), {{"limit", "20"}}).body;
  // The message was sent after the root, so it is looked for among the events that follow it.
  json context_message;
  for (const auto& after : context["events_after"])
    if (after["event_id"] == message)
      context_message = after;
  check(context["event"], context_message, "/context");

  auto find = [&](const json& events, const std::string& id) {
    for (const auto& e : events)
      if (e["event_id"] == id)
        return e;
    return json();
  };
  const json messages =
      alice_.call("GET", {"rooms", room_, "messages"}, json::object(), {{"limit", "50"}}).body;
  check(find(messages["chunk"], root), find(messages["chunk"], message), "/messages");
  // The filter raises the timeline limit to 50 so that the root, sent before everything else here,
  // is still within the sync's timeline.
  const json sync =
      alice_.call("GET", {"sync"}, json::object(), {{"filter", R"({"room":{"timeline":{"limit":50}}})"}})
          .body["rooms"]["join"][room_]["timeline"]["events"];
  check(find(sync, root), find(sync, message), "/sync");

  // The thread's latest event is bundled with its own edit; an edit of a reply is no thread reply.
  const json reply_served = event(reply);
  EXPECT_EQ(reply_served["unsigned"]["m.relations"]["m.replace"]["event_id"], reply_edit);
  // The last reply has neither an edit nor any other relation, so the key is missing altogether
  // instead of holding an empty object.
  EXPECT_FALSE(event(last)["unsigned"].contains("m.relations"));
  // An edit of a redacted message is shown no more.
  ASSERT_EQ(alice_.call("PUT", {"rooms", room_, "redact", message, "x1"}).status, 200);
  // The default object covers the case where m.relations is gone entirely, as nothing but edits
  // related to this message.
  EXPECT_FALSE(event(message)["unsigned"].value("m.relations", json::object()).contains("m.replace"));
}

// Follows one upgrade from the refused attempts to the state of both rooms. The old room is given
// a name, topic, alias and type so that there is something to carry over.
TEST_F(Relations, AnUpgradeMakesAReplacementRoomThatTheOldOnePointsTo) {
  const std::string old_room = create_room(alice_, {{"preset", "public_chat"},
                                                    {"name", "Old name"},
                                                    {"topic", "A topic"},
                                                    {"room_alias_name", "moving"},
                                                    {"creation_content", {{"type", "m.space"}}}});
  ASSERT_EQ(bob_.call("POST", {"join", old_room}).status, 200);
  // Bob is a plain member, so the refusal shows that joining isn't enough to upgrade a room.
  EXPECT_EQ(bob_.call("POST", {"rooms", old_room, "upgrade"}, {{"new_version", "11"}}).status, 403);
  auto unsupported = alice_.call("POST", {"rooms", old_room, "upgrade"}, {{"new_version", "6"}});
  EXPECT_EQ(unsupported.status, 400);
  EXPECT_EQ(unsupported.body["errcode"], "M_UNSUPPORTED_ROOM_VERSION");

  auto upgraded = alice_.call("POST", {"rooms", old_room, "upgrade"}, {{"new_version", "11"}});
  ASSERT_EQ(upgraded.status, 200) << upgraded.body.dump();
  const std::string new_room = upgraded.body["replacement_room"];
  ASSERT_NE(new_room, old_room);

  // Read from the world directly, so these checks don't depend on how the endpoints serve state.
  const json tombstone = *world_.state_event(old_room, "m.room.tombstone", "");
  EXPECT_EQ(tombstone["content"]["replacement_room"], new_room);
  const json create = (*world_.state_event(new_room, "m.room.create", ""))["content"];
  EXPECT_EQ(create["room_version"], "11");
  // The rooms point at each other: the tombstone holds the new room's id, and the new room's
  // create event holds the old room's id and that of the tombstone.
  EXPECT_EQ(create["predecessor"], (json{{"room_id", old_room}, {"event_id", tombstone["event_id"]}}));
  EXPECT_EQ(create["type"], "m.space");
  EXPECT_FALSE(create.contains("creator"));  // version 11 has none
  for (const char* type : {"m.room.name", "m.room.topic", "m.room.join_rules", "m.room.history_visibility"}) {
    SCOPED_TRACE(type);
    // Asserted before the pointer is followed in the next check, so a state event that wasn't
    // copied fails the test instead of crashing it.
    ASSERT_NE(world_.state_event(new_room, type, ""), nullptr);
    EXPECT_EQ((*world_.state_event(new_room, type, ""))["content"],
              (*world_.state_event(old_room, type, ""))["content"]);
  }
  // Only the users' levels are compared, because the old room's other levels are raised by the
  // upgrade.
  EXPECT_EQ((*world_.state_event(new_room, "m.room.power_levels", ""))["content"]["users"],
            (*world_.state_event(old_room, "m.room.power_levels", ""))["content"]["users"]);
  // Members stay behind: only the upgrader is in the new room.
  EXPECT_EQ(world_.state_event(new_room, "m.room.member", "@bob:test.local"), nullptr);
  EXPECT_EQ((*world_.state_event(new_room, "m.room.member", "@alice:test.local"))["content"]["membership"],
            "join");
  // The alias moves, and the old room is closed to ordinary members.
  EXPECT_EQ(alice_.call("GET", {"directory", "room", "#moving:test.local"}).body["room_id"], new_room);
  const json closed = (*world_.state_event(old_room, "m.room.power_levels", ""))["content"];
  // Ordinary members have level 0 by default and moderators 50, so a threshold of at least 50
  // shuts out the former for both messages and invites.
  EXPECT_GE(closed["events_default"].get<int>(), 50);
  EXPECT_GE(closed["invite"].get<int>(), 50);
  // Bob is still joined to the old room, so this refusal comes from the raised level and not from
  // his membership.
  EXPECT_EQ(bob_.call("PUT", {"rooms", old_room, "send", "m.room.message", "late"}, {{"body", "hi"}}).status,
            403);
}

}  // namespace
}  // namespace brelk::homeserver
