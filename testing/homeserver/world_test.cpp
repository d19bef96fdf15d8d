/*
 * Exercises the homeserver double's client API by passing requests to an in-memory World through
 * Client objects, each bound to one access token. The paths are given as lists of segments, and
 * the answers are checked for status, Matrix error code and JSON body. Many tests have alice
 * create a room, let bob act in it and then look at what a sync reports. Where a test is about
 * news, it keeps next_batch from a sync made before the change and passes it to a later one, so
 * the order of those calls matters.
 */
#include "testing/homeserver/world.h"

#include <gtest/gtest.h>

#include "testing/homeserver/demo_world.h"
#include "testing/homeserver/world_test_support.h"

namespace brelk::homeserver {
namespace {

using world_testing::Answer;
using world_testing::Client;
using world_testing::WorldTest;

// Registration takes two requests: the first is refused with 401 and names the stages and a
// session, the second repeats it with the auth object added.
TEST_F(WorldTest, RegistrationAsksForTheDummyStageFirst) {
  Client anonymous(world_, "");
  auto challenge = anonymous.call("POST", {"register"}, {{"username", "dan"}, {"password", "x"}});
  ASSERT_EQ(challenge.status, 401);
  EXPECT_EQ(challenge.body["flows"][0]["stages"][0], "m.login.dummy");
  auto done = anonymous.call("POST", {"register"},
                             {{"username", "dan"},
                              {"password", "x"},
                              {"auth", {{"type", "m.login.dummy"}, {"session", challenge.body["session"]}}}});
  ASSERT_EQ(done.status, 200) << done.body.dump();
  EXPECT_EQ(done.body["user_id"], "@dan:test.local");
  // Registering also signs the user in, so exactly one device must exist, the one named in the
  // answer.
  const json devices = Client(world_, done.body["access_token"]).call("GET", {"devices"}).body["devices"];
  ASSERT_EQ(devices.size(), 1u) << devices.dump();
  EXPECT_EQ(devices[0]["device_id"], done.body["device_id"]);
  // The auth stage is supplied here too, so the answer is about the taken name and not another
  // challenge.
  auto taken = anonymous.call(
      "POST", {"register"}, {{"username", "dan"}, {"password", "x"}, {"auth", {{"type", "m.login.dummy"}}}});
  EXPECT_EQ(taken.body["errcode"], "M_USER_IN_USE");
}

// The same account is addressed first by its email address and then by its user name, so the
// refusal in the second half comes from the password and not from an unknown user.
TEST_F(WorldTest, LoginByEmailAndRefusalOfWrongPassword) {
  world_.register_user("mail", "secret", "mail@example.org");
  Client anonymous(world_, "");
  auto ok = anonymous.call(
      "POST", {"login"},
      {{"type", "m.login.password"},
       {"identifier", {{"type", "m.id.thirdparty"}, {"medium", "email"}, {"address", "mail@example.org"}}},
       {"password", "secret"}});
  EXPECT_EQ(ok.body["user_id"], "@mail:test.local");
  auto wrong = anonymous.call("POST", {"login"},
                              {{"type", "m.login.password"},
                               {"identifier", {{"type", "m.id.user"}, {"user", "mail"}}},
                               {"password", "nope"}});
  EXPECT_EQ(wrong.status, 403);
  EXPECT_EQ(wrong.body["errcode"], "M_FORBIDDEN");
}

// A request without a token and one with an unknown token get different error codes. After logout
// a token that used to work must be treated like one that never existed.
TEST_F(WorldTest, UnknownAndMissingTokens) {
  EXPECT_EQ(Client(world_, "").call("GET", {"account", "whoami"}).body["errcode"], "M_MISSING_TOKEN");
  auto unknown = Client(world_, "bogus").call("GET", {"account", "whoami"});
  EXPECT_EQ(unknown.status, 401);
  EXPECT_EQ(unknown.body["errcode"], "M_UNKNOWN_TOKEN");
  auto alice = login("alice");
  EXPECT_EQ(alice.call("GET", {"account", "whoami"}).body["user_id"], "@alice:test.local");
  alice.call("POST", {"logout"});
  EXPECT_EQ(alice.call("GET", {"account", "whoami"}).body["errcode"], "M_UNKNOWN_TOKEN");
}

TEST_F(WorldTest, InviteJoinAndIncrementalSync) {
  auto alice = login("alice");
  auto bob = login("bob");
  const std::string room = create_room(alice, {{"name", "Plans"}, {"invite", {"@bob:test.local"}}});
  auto first = bob.sync();
  ASSERT_TRUE(first["rooms"]["invite"].contains(room));
  // An invited user is not yet a member, so the invite carries a reduced set of state events; the
  // name must be among them for a client to show what the invite is for.
  const json stripped = first["rooms"]["invite"][room]["invite_state"]["events"];
  EXPECT_TRUE(std::ranges::any_of(stripped, [](const json& e) { return e["type"] == "m.room.name"; }));

  ASSERT_EQ(bob.call("POST", {"join", room}).status, 200);
  alice.send_text(room, "hello bob");
  // Syncing from the position before the join must report the room as joined, together with the
  // message sent afterwards.
  auto second = bob.sync(first["next_batch"].get<std::string>());
  ASSERT_TRUE(second["rooms"]["join"].contains(room));
  const json timeline = second["rooms"]["join"][room]["timeline"]["events"];
  EXPECT_EQ(timeline.back()["content"]["body"], "hello bob");

  // Nothing happened after the second sync, so the room must be missing from the answer
  // altogether, not listed with an empty timeline.
  auto quiet = bob.sync(second["next_batch"].get<std::string>());
  EXPECT_TRUE(quiet["rooms"]["join"].empty());
}

// Bob has a different relation to each of the three rooms: joined, only invited, and joined but
// left again. Only the first may be listed for him, while alice, who created them, is in all
// three.
TEST_F(WorldTest, JoinedRoomsListsOnlyRoomsTheUserIsIn) {
  auto alice = login("alice");
  auto bob = login("bob");
  const std::string joined = create_room(alice, {{"invite", {"@bob:test.local"}}});
  create_room(alice, {{"invite", {"@bob:test.local"}}});  // invited only
  const std::string left = create_room(alice, {{"invite", {"@bob:test.local"}}});
  ASSERT_EQ(bob.call("POST", {"join", joined}).status, 200);
  ASSERT_EQ(bob.call("POST", {"join", left}).status, 200);
  ASSERT_EQ(bob.call("POST", {"rooms", left, "leave"}).status, 200);
  // The outer parentheses are needed because the preprocessor would split the macro's arguments at
  // the commas inside the braces.
  EXPECT_EQ(bob.call("GET", {"joined_rooms"}).body, (json{{"joined_rooms", {joined}}}));
  EXPECT_EQ(alice.call("GET", {"joined_rooms"}).body["joined_rooms"].size(), 3u);
}

TEST_F(WorldTest, NameChangeSyncsAsOneEventNotARejoin) {
  auto alice = login("alice");
  const std::string room = create_room(alice);
  // Twelve messages are more than the ten events a sync timeline holds. If the new name were taken
  // for a fresh join, the answer would carry old history and be marked as limited.
  for (int i = 0; i < 12; ++i)
    alice.send_text(room, "m" + std::to_string(i));
  const std::string since = alice.sync()["next_batch"];
  ASSERT_EQ(
      alice.call("PUT", {"profile", "@alice:test.local", "displayname"}, {{"displayname", "Al"}}).status,
      200);
  // Exactly one event may arrive, the changed membership event, with no state block beside it.
  const json joined = alice.sync(since)["rooms"]["join"][room];
  EXPECT_FALSE(joined["timeline"]["limited"]);
  ASSERT_EQ(joined["timeline"]["events"].size(), 1u);
  EXPECT_EQ(joined["timeline"]["events"][0]["content"]["displayname"], "Al");
  EXPECT_TRUE(joined["state"]["events"].empty());
}

// The keys are JSON pointers, so "/global/override/0/rule_id" asks for the rule_id of the first
// override rule. The empty last segment in the first path stands for a trailing slash, and both
// spellings of the push rules path must be answered.
TEST_F(WorldTest, ClientStartUpQueriesAreAnswered) {
  auto alice = login("alice");
  struct Case {
    std::vector<std::string> path;
    std::string key;
  };
  for (const auto& [path, key] :
       std::vector<Case>{{{"pushrules", ""}, "/global/override/0/rule_id"},
                         {{"pushrules"}, "/global/underride/0/actions"},
                         {{"capabilities"}, "/capabilities/m.room_versions/default"}}) {
    auto answer = alice.call("GET", path);
    EXPECT_EQ(answer.status, 200) << path[0];
    EXPECT_TRUE(answer.body.contains(json::json_pointer(key))) << answer.body.dump();
  }
  const json rules = alice.call("GET", {"pushrules", ""}).body["global"];
  // Some rules are filled in per user: the content rule matches the local part of the name, and
  // the third condition of the invite rule, at index 2 of the overrides, matches the full user id.
  EXPECT_EQ(rules["content"][0]["pattern"], "alice");
  EXPECT_EQ(rules["override"][2]["conditions"][2]["pattern"], "@alice:test.local");
}

// Order matters because a client acts on the first rule that matches, so the lists are compared as
// sequences and not as sets. The helper also checks that each rule is marked as a default one.
TEST_F(WorldTest, DefaultPushRulesComeInTheServersOrder) {
  auto alice = login("alice");
  const json rules = alice.call("GET", {"pushrules", ""}).body["global"];
  const auto ids = [&](const char* kind) {
    std::vector<std::string> found;
    for (const json& rule : rules[kind]) {
      EXPECT_TRUE(rule["default"]) << rule.dump();
      found.push_back(rule["rule_id"]);
    }
    return found;
  };
  EXPECT_EQ(ids("override"),
            (std::vector<std::string>{".m.rule.master", ".m.rule.suppress_notices", ".m.rule.invite_for_me",
                                      ".m.rule.member_event", ".m.rule.is_user_mention",
                                      ".m.rule.contains_display_name", ".m.rule.is_room_mention",
                                      ".m.rule.roomnotif", ".m.rule.tombstone", ".m.rule.reaction",
                                      ".m.rule.room.server_acl", ".m.rule.suppress_edits"}));
  EXPECT_EQ(ids("underride"),
            (std::vector<std::string>{".m.rule.call", ".m.rule.encrypted_room_one_to_one",
                                      ".m.rule.room_one_to_one", ".m.rule.message", ".m.rule.encrypted"}));
}

// Of the messages m0 to m24 the sync returns the last ten, m15 to m24. Paging back five at a time
// from prev_batch gives m14 to m10, and from that page's end token it starts at m9, so nothing is
// skipped or repeated at the seams.
TEST_F(WorldTest, SyncTimelineIsLimitedWithAPrevBatchThatPagesBack) {
  auto alice = login("alice");
  const std::string room = create_room(alice);
  for (int i = 0; i < 25; ++i)
    alice.send_text(room, "m" + std::to_string(i));
  auto sync = alice.sync();
  const json& joined = sync["rooms"]["join"][room];
  EXPECT_TRUE(joined["timeline"]["limited"]);
  ASSERT_EQ(joined["timeline"]["events"].size(), 10u);
  EXPECT_EQ(joined["timeline"]["events"].back()["content"]["body"], "m24");
  auto page = alice.call("GET", {"rooms", room, "messages"}, json::object(),
                         {{"from", joined["timeline"]["prev_batch"]}, {"dir", "b"}, {"limit", "5"}});
  ASSERT_EQ(page.body["chunk"].size(), 5u);
  EXPECT_EQ(page.body["chunk"][0]["content"]["body"], "m14");
  auto next = alice.call("GET", {"rooms", room, "messages"}, json::object(),
                         {{"from", page.body["end"]}, {"dir", "b"}, {"limit", "5"}});
  EXPECT_EQ(next.body["chunk"][0]["content"]["body"], "m9");
}

TEST_F(WorldTest, AMessagesFilterReadsNullAsNoRestrictionAndRefusesWrongTypes) {
  auto alice = login("alice");
  const std::string room = create_room(alice);
  alice.send_text(room, "one");
  alice.send_text(room, "two");
  // The filter travels as JSON text in a query parameter, the way a client sends it.
  auto page = [&](const json& filter) {
    return alice.call("GET", {"rooms", room, "messages"}, json::object(),
                      {{"dir", "b"}, {"filter", filter.dump()}});
  };
  // A field set to null must count as absent; reading it as an empty list or as zero would leave
  // the page empty.
  const auto sent =
      page({{"types", nullptr}, {"not_types", nullptr}, {"limit", nullptr}, {"senders", nullptr}});
  ASSERT_EQ(sent.status, 200);
  EXPECT_GE(sent.body["chunk"].size(), 2u) << "null fields restrict nothing";
  // Two messages match the type, so a single result shows that the filter's own limit is applied.
  EXPECT_EQ(page({{"types", {"m.room.message"}}, {"limit", 1}}).body["chunk"].size(), 1u);
  // The two wrong types give different codes: a limit that is not a number is an invalid
  // parameter, while a string in place of the types list is bad JSON.
  const auto bad_limit = page({{"limit", "ten"}});
  EXPECT_EQ(bad_limit.status, 400);
  EXPECT_EQ(bad_limit.body["errcode"], "M_INVALID_PARAM");
  EXPECT_EQ(page({{"types", "m.room.message"}}).body["errcode"], "M_BAD_JSON");
}

TEST_F(WorldTest, StateChangesAreCheckedAgainstPowerLevels) {
  auto alice = login("alice");
  auto bob = login("bob");
  // The public preset lets bob join without an invite, as an ordinary member with no raised power
  // level.
  const std::string room = create_room(alice, {{"preset", "public_chat"}});
  ASSERT_EQ(bob.call("POST", {"join", room}).status, 200);
  auto refused = bob.call("PUT", {"rooms", room, "state", "m.room.name", ""}, {{"name", "mine"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["errcode"], "M_FORBIDDEN");
  // Bob tries to grant himself level 100; if this were accepted, the other checks would mean
  // nothing.
  auto raise = bob.call("PUT", {"rooms", room, "state", "m.room.power_levels", ""},
                        {{"users", {{"@bob:test.local", 100}}}});
  EXPECT_EQ(raise.status, 403);
  EXPECT_EQ(alice.call("PUT", {"rooms", room, "state", "m.room.name", ""}, {{"name", "ok"}}).status, 200);
  EXPECT_EQ(bob.call("GET", {"rooms", room, "state", "m.room.name", ""}).body["name"], "ok");
  // The topic was never set. Bob may read the state as a member, so the answer is 404 and not 403.
  EXPECT_EQ(bob.call("GET", {"rooms", room, "state", "m.room.topic", ""}).status, 404);
}

// One row of the table below: the room's join rule, whether bob is invited first, and the status
// his join must get.
struct JoinRuleCase {
  std::string rule;
  bool invited;
  int expected;
};

// Combines the shared world fixture with a parameter, so each row runs as its own test in a fresh
// fixture.
class JoinRuleTest : public WorldTest, public ::testing::WithParamInterface<JoinRuleCase> {};

TEST_P(JoinRuleTest, JoinFollowsTheJoinRule) {
  auto alice = login("alice");
  auto bob = login("bob");
  const std::string room = create_room(alice);
  // The rule is set after the room is created, so it replaces whatever rule the creation put
  // there.
  alice.call("PUT", {"rooms", room, "state", "m.room.join_rules", ""}, {{"join_rule", GetParam().rule}});
  if (GetParam().invited)
    alice.call("POST", {"rooms", room, "invite"}, {{"user_id", "@bob:test.local"}});
  EXPECT_EQ(bob.call("POST", {"join", room}).status, GetParam().expected);
}

// The invite rule appears twice, so the pair shows that the invitation alone turns 403 into 200.
// The knock and restricted rules without an invitation refuse a direct join.
INSTANTIATE_TEST_SUITE_P(Rules, JoinRuleTest,
                         ::testing::Values(JoinRuleCase{"public", false, 200},
                                           JoinRuleCase{"invite", false, 403},
                                           JoinRuleCase{"invite", true, 200},
                                           JoinRuleCase{"knock", false, 403},
                                           JoinRuleCase{"restricted", false, 403}));

TEST_F(WorldTest, KnockThenInviteThenJoin) {
  auto alice = login("alice");
  auto bob = login("bob");
  const std::string room = create_room(alice);
  alice.call("PUT", {"rooms", room, "state", "m.room.join_rules", ""}, {{"join_rule", "knock"}});
  ASSERT_EQ(bob.call("POST", {"knock", room}, {{"reason", "let me in"}}).status, 200);
  // A knock does not make bob a member; his sync lists the room under its own heading until
  // someone answers.
  EXPECT_TRUE(bob.sync()["rooms"]["knock"].contains(room));
  ASSERT_EQ(alice.call("POST", {"rooms", room, "invite"}, {{"user_id", "@bob:test.local"}}).status, 200);
  // The rule is still "knock" at this point, so it is the invitation that lets him in.
  EXPECT_EQ(bob.call("POST", {"join", room}).status, 200);
}

TEST_F(WorldTest, KickAndBanNeedRankAboveTheTarget) {
  auto alice = login("alice");
  auto bob = login("bob");
  const std::string room = create_room(alice, {{"preset", "public_chat"}});
  bob.call("POST", {"join", room});
  // Alice created the room and outranks bob, so his attempt to kick her is refused.
  EXPECT_EQ(bob.call("POST", {"rooms", room, "kick"}, {{"user_id", "@alice:test.local"}}).status, 403);
  EXPECT_EQ(alice.call("POST", {"rooms", room, "ban"}, {{"user_id", "@bob:test.local"}}).status, 200);
  // A ban counts for more than the public join rule.
  EXPECT_EQ(bob.call("POST", {"join", room}).status, 403);
  EXPECT_EQ(alice.call("POST", {"rooms", room, "unban"}, {{"user_id", "@bob:test.local"}}).status, 200);
  // Lifting the ban does not bring bob back by itself; he has to join again, and now may.
  EXPECT_EQ(bob.call("POST", {"join", room}).status, 200);
}

// A client repeats a send when it did not see the answer. The same transaction id must return the
// first event's id and leave a single message in the timeline.
TEST_F(WorldTest, RetriedTransactionLandsOnce) {
  auto alice = login("alice");
  const std::string room = create_room(alice);
  auto first = alice.call("PUT", {"rooms", room, "send", "m.room.message", "same"}, {{"body", "x"}});
  auto again = alice.call("PUT", {"rooms", room, "send", "m.room.message", "same"}, {{"body", "x"}});
  EXPECT_EQ(first.body["event_id"], again.body["event_id"]);
  auto timeline = alice.sync()["rooms"]["join"][room]["timeline"]["events"];
  EXPECT_EQ(std::ranges::count_if(timeline, [](const json& e) { return e["type"] == "m.room.message"; }), 1);
  // The sender gets the transaction id back with the event, so a client can match it to the
  // message it already shows as being sent.
  EXPECT_EQ(timeline.back()["unsigned"]["transaction_id"], "same");
}

TEST_F(WorldTest, RedactionStripsContentAndIsRefusedForOthersWithoutPower) {
  auto alice = login("alice");
  auto bob = login("bob");
  const std::string room = create_room(alice, {{"preset", "public_chat"}});
  bob.call("POST", {"join", room});
  const std::string event = alice.send_text(room, "oops");
  // Bob neither wrote the message nor has the power to remove those of others. His refused attempt
  // uses the id r1 as well, and must not stand in the way of alice's request with the same id.
  EXPECT_EQ(bob.call("PUT", {"rooms", room, "redact", event, "r1"}, json::object()).status, 403);
  ASSERT_EQ(alice.call("PUT", {"rooms", room, "redact", event, "r1"}, {{"reason", "typo"}}).status, 200);
  auto fetched = bob.call("GET", {"rooms", room, "event", event}).body;
  // The event can still be fetched after the redaction; its content is emptied and the redaction
  // with its reason is attached.
  EXPECT_TRUE(fetched["content"].empty());
  EXPECT_EQ(fetched["unsigned"]["redacted_because"]["content"]["reason"], "typo");
}

TEST_F(WorldTest, ReceiptsAndTypingReachTheOtherMember) {
  auto alice = login("alice");
  auto bob = login("bob");
  const std::string room = create_room(alice, {{"preset", "public_chat"}});
  bob.call("POST", {"join", room});
  // This position comes before the message, the receipt and the typing notice, so all three are
  // news to the next sync.
  const std::string since = alice.sync()["next_batch"];
  const std::string event = alice.send_text(room, "read me");
  bob.call("POST", {"rooms", room, "receipt", "m.read", event});
  bob.call("PUT", {"rooms", room, "typing", "@bob:test.local"}, {{"typing", true}, {"timeout", 30000}});
  auto ephemeral = alice.sync(since)["rooms"]["join"][room]["ephemeral"]["events"];
  // Flags are collected over the whole list because the test does not rely on the order of the two
  // ephemeral events.
  bool saw_typing = false;
  bool saw_receipt = false;
  for (const auto& e : ephemeral) {
    if (e["type"] == "m.typing")
      saw_typing = e["content"]["user_ids"] == json{"@bob:test.local"};
    if (e["type"] == "m.receipt")
      saw_receipt = e["content"][event]["m.read"].contains("@bob:test.local");
  }
  EXPECT_TRUE(saw_typing);
  EXPECT_TRUE(saw_receipt);
}

TEST_F(WorldTest, ToDeviceMessagesStayUntilAcknowledged) {
  auto alice = login("alice");
  auto bob = login("bob");
  const std::string bob_device = bob.call("GET", {"account", "whoami"}).body["device_id"];
  const std::string start = bob.sync()["next_batch"];
  // The messages are nested by user id and then by device id, which is why bob's device id is
  // looked up first.
  alice.call("PUT", {"sendToDevice", "m.room_key_request", "1"},
             {{"messages", {{"@bob:test.local", {{bob_device, {{"hello", 1}}}}}}}});
  auto first = bob.sync(start);
  ASSERT_EQ(first["to_device"]["events"].size(), 1u);
  EXPECT_EQ(first["to_device"]["events"][0]["sender"], "@alice:test.local");
  // Asking again from the old position says the first answer may have been lost, so the message
  // has to come a second time.
  auto repeat = bob.sync(start);  // not acknowledged: delivered again
  EXPECT_EQ(repeat["to_device"]["events"].size(), 1u);
  // Passing the new next_batch is the acknowledgement, after which the message is dropped from the
  // answer.
  auto after = bob.sync(first["next_batch"].get<std::string>());
  EXPECT_TRUE(after["to_device"]["events"].empty());
}

TEST_F(WorldTest, AccountDataGlobalAndPerRoom) {
  auto alice = login("alice");
  const std::string room = create_room(alice);
  // Data that was never stored is answered with 404, not with an empty object.
  EXPECT_EQ(alice.call("GET", {"user", "@alice:test.local", "account_data", "m.direct"}).status, 404);
  alice.call("PUT", {"user", "@alice:test.local", "account_data", "m.direct"}, {{"@bob:test.local", {room}}});
  // Room tags are set through a path of their own but reach the client as account data of the
  // room.
  alice.call("PUT", {"user", "@alice:test.local", "rooms", room, "tags", "m.favourite"}, {{"order", 0.5}});
  auto sync = alice.sync();
  EXPECT_EQ(sync["account_data"]["events"][0]["type"], "m.direct");
  EXPECT_EQ(
      sync["rooms"]["join"][room]["account_data"]["events"][0]["content"]["tags"]["m.favourite"]["order"],
      0.5);
  auto bob = login("bob");
  // The data exists by now, so the refusal is about bob asking for another user's account data.
  EXPECT_EQ(bob.call("GET", {"user", "@alice:test.local", "account_data", "m.direct"}).status, 403);
}

TEST_F(WorldTest, SpaceHierarchyListsChildren) {
  auto alice = login("alice");
  const std::string space =
      create_room(alice, {{"name", "Space"}, {"creation_content", {{"type", "m.space"}}}});
  const std::string child = create_room(alice, {{"name", "general"}});
  alice.call("PUT", {"rooms", space, "state", "m.space.child", child}, {{"via", {"test.local"}}});
  // This child points to a room the server does not know, as a space may do with rooms that live
  // elsewhere.
  alice.call("PUT", {"rooms", space, "state", "m.space.child", "!gone:test.local"},
             {{"via", {"test.local"}}});
  // The hierarchy is requested under v1, so the version is passed explicitly; the empty object
  // before it means no query parameters.
  auto answer = alice.call("GET", {"rooms", space, "hierarchy"}, json::object(), {}, "v1");
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  const json rooms = answer.body["rooms"];
  ASSERT_EQ(rooms.size(), 2u);  // the unknown child is left out
  EXPECT_EQ(rooms[0]["room_type"], "m.space");
  // The space still reports both child events, although only the known child gets a room entry of
  // its own.
  EXPECT_EQ(rooms[0]["children_state"].size(), 2u);
  EXPECT_EQ(rooms[1]["name"], "general");
}

TEST_F(WorldTest, DemoWorldSeeds) {
  // The demo data goes into a World of its own, under another server name, and not into the
  // fixture's world.
  World demo("demo.local");
  seed_demo_world(demo, "pw");
  // Bob signs in with the password given to the seeding function, which shows that the seeded
  // accounts accept it.
  Client anonymous(demo, "");
  auto login = anonymous.call("POST", {"login"},
                              {{"type", "m.login.password"},
                               {"identifier", {{"type", "m.id.user"}, {"user", "bob"}}},
                               {"password", "pw"}});
  ASSERT_EQ(login.status, 200);
  Client bob(demo, login.body["access_token"]);
  auto sync = bob.sync();
  EXPECT_EQ(sync["rooms"]["join"].size(), 5u);  // space, two text channels, a voice channel, direct chat
  EXPECT_EQ(sync["account_data"]["events"][0]["type"], "m.direct");
}

}  // namespace
}  // namespace brelk::homeserver
