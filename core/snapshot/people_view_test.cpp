/*
 * Checks the people part of the snapshot on small hand-made tables and JSON values, without a
 * server. Each function is called directly and its result compared, with odd input mixed in: users
 * without an entry, a member that is a plain string, a `voice` that is null. The direct call test
 * goes one step further and reads the result through `snapshot_json`, so it also holds the written
 * form of the channel.
 */
#include "core/snapshot/people_view.h"

#include <gtest/gtest.h>

namespace brelk::snapshot {
namespace {

using nlohmann::json;

// Runs the same users through `apply_presence` twice, before and after `presence_known` is set, so
// the gate and the mapping are checked on equal input.
TEST(PeopleView, PresenceFromTheTableOnlyOnceTheServerReportsIt) {
  PeopleFacts facts;
  facts.presence = {{"@dnd:x", {"online", "dnd", 7, false}},
                    {"@on:x", {"online", "busy", std::nullopt, true}},
                    {"@idle:x", {"unavailable", std::nullopt, std::nullopt, false}},
                    {"@custom:x", {"org.example.away", std::nullopt, std::nullopt, false}},
                    {"@away:x", {"unavailable", "Listening to jazz", std::nullopt, false}},
                    {"@gone:x", {"offline", "Playing chess", std::nullopt, false}}};
  const auto user = [](const char* id, std::optional<std::string> presence,
                       std::optional<std::uint64_t> last_active = std::nullopt) {
    return std::pair{std::string(id), UserEntry{.id = id, .presence = presence, .last_active = last_active}};
  };
  // The starting values differ from the expected ones where a change has to show: "@on:x" starts
  // "offline" and must become "online", "@unknown:x" starts "online" and must become "offline" for
  // want of an entry. "@me:x" has no entry either, but must keep "online".
  const UserTable users = {user("@me:x", "online"),         user("@dnd:x", "online"),
                           user("@on:x", "offline", 3),     user("@idle:x", std::nullopt),
                           user("@custom:x", std::nullopt), user("@unknown:x", "online"),
                           user("@away:x", std::nullopt),   user("@gone:x", std::nullopt)};
  UserTable unknown = users;
  apply_presence(unknown, facts, "@me:x");
  for (const auto& [id, entry] : users) {
    EXPECT_EQ(unknown[id].presence, entry.presence) << id << ": presence not known yet, left alone";
  }

  facts.state.presence_known = true;
  UserTable known = users;
  apply_presence(known, facts, "@me:x");
  EXPECT_EQ(known["@me:x"].presence, "online") << "the own user without an entry stays";
  EXPECT_EQ(known["@me:x"].last_active, std::nullopt);
  EXPECT_EQ(known["@dnd:x"].presence, "dnd");
  EXPECT_EQ(known["@dnd:x"].last_active, 7U);
  EXPECT_EQ(known["@on:x"].presence, "online");
  // The entry of "@on:x" has no time, so the 3 it started with must survive, while "@dnd:x" above
  // takes the 7 from its entry.
  EXPECT_EQ(known["@on:x"].last_active, 3U) << "an old lastActive stays";
  EXPECT_EQ(known["@idle:x"].presence, "idle");
  EXPECT_EQ(known["@custom:x"].presence, "offline");
  EXPECT_EQ(known["@unknown:x"].presence, "offline");

  // The presence's free text is what the user is doing, unless it marks do-not-disturb or they are gone.
  const std::vector<std::pair<std::string, std::optional<std::string>>> activities{
      {"@on:x", "busy"},         {"@away:x", "Listening to jazz"}, {"@dnd:x", std::nullopt},
      {"@idle:x", std::nullopt}, {"@gone:x", std::nullopt},        {"@unknown:x", std::nullopt}};
  // "@dnd:x" and "@gone:x" both carry a text that must not show: the first is only the mark, the
  // second belongs to an offline user. "@away:x" is idle, which still counts as being about.
  for (const auto& [id, activity] : activities) {
    EXPECT_EQ(known[id].activity, activity) << id;
    EXPECT_EQ(unknown[id].activity, std::nullopt) << id << ": presence not known yet";
  }
}

TEST(PeopleView, TheCallViewShowsEverythingButTheCallId) {
  EXPECT_EQ(call_view_json(std::nullopt, true), json(nullptr));
  const json view = call_view_json(
      people::CallRecord{
          .room = "!g:x", .peer = "@bob:x", .call_id = "c", .group = "Team", .since = 9, .incoming = false},
      true);
  // Compares the whole object, so an added key, such as one for the call id "c", would fail here.
  EXPECT_EQ(view, (json{{"roomId", "!g:x"},
                        {"peer", "@bob:x"},
                        {"incoming", false},
                        {"since", 9},
                        {"group", "Team"},
                        {"video", false},
                        {"encrypted", true}}));
  const json direct =
      call_view_json(people::CallRecord{.room = "!d:x", .peer = "@p:x", .call_id = "c"}, false);
  // Reading a const json by key needs the key to exist, so this also relies on `group` being
  // written as null rather than left out.
  EXPECT_EQ(direct["group"], nullptr);
  EXPECT_EQ(direct["encrypted"], false);
}

// The own mark has two sources, the own id in the mutes or the own voice room being the muted one,
// and the cases try each alone. In the third the mutes are empty, so `voice` is marked while no
// member is.
TEST(PeopleView, ModeratorMutesMarkMembersAndTheOwnUser) {
  struct Case {
    std::set<std::string> mutes;
    std::optional<std::string> server_muted_room;
    bool own_marked;
  };
  const std::vector<Case> cases = {
      {{"@ann:x"}, std::nullopt, false},
      {{"@me:x"}, std::nullopt, true},
      {{}, std::string("!v:x"), true},
      {{}, std::string("!other:x"), false},
  };
  for (const Case& c : cases) {
    // The string "odd" stands among the members to show that a non-object entry neither stops the
    // loop nor gets marked.
    json voice = {{"members",
                   {{{"userId", "@me:x"}, {"muted", false}, {"speaking", true}},
                    {{"userId", "@ann:x"}, {"muted", false}, {"speaking", true}},
                    "odd"}}};
    apply_voice_mutes(voice, c.mutes, c.server_muted_room, "!v:x", "@me:x");
    EXPECT_EQ(voice["serverMuted"], c.own_marked);
    for (const json& member : voice["members"]) {
      if (member.is_object() && c.mutes.contains(member["userId"].get<std::string>())) {
        EXPECT_EQ(member["serverMuted"], true);
        EXPECT_EQ(member["muted"], true);
        EXPECT_EQ(member["speaking"], false);
      } else if (member.is_object()) {
        EXPECT_FALSE(member.contains("serverMuted"));
      }
    }
  }
  json none = nullptr;
  // The own user is in the mutes here, yet a null `voice` must not grow a `serverMuted` key.
  apply_voice_mutes(none, {"@me:x"}, std::nullopt, "!v:x", "@me:x");
  EXPECT_TRUE(none.is_null());
}

}  // namespace
}  // namespace brelk::snapshot

namespace brelk::snapshot {
namespace {

TEST(PeopleView, ACallInADirectChatShowsUnderThePseudoServerDm) {
  std::vector<rooms::DmRoomEntry> records(2);
  // Both records name the same room with different partners, so the order of the records decides.
  records[0].room_id = records[1].room_id = "!dm:x";
  records[0].partner = "@pat:x";
  records[1].partner = "@other:x";
  Snapshot built;
  built.record = {
      {"voice",
       {{"serverId", ""}, {"members", {{{"userId", "@me:x"}}, {{"userId", "@pat:x"}}, json::object()}}}}};
  apply_dm_call(built, UserTable{{"@pat:x", UserEntry{.id = "@pat:x", .name = "Pat"}}}, records, "!dm:x");
  const json record = snapshot_json(built);
  EXPECT_EQ(record["voice"]["serverId"], "dm");
  EXPECT_EQ(record["voice"]["dm"], "@pat:x") << "the first record of the room decides the partner";
  EXPECT_EQ(
      record["channels"]["dm"],
      (json{{{"id", "voice:!dm:x"}, {"kind", "voice"}, {"name", "Pat"}, {"voice", {"@me:x", "@pat:x"}}}}))
      << "a member without a user id is left out";

  // With no user entry the name falls back to the id's local part, "pat" from "@pat:x". The empty
  // member list still gets its channel.
  Snapshot unnamed;
  unnamed.record = {{"voice", {{"members", json::array()}}}};
  apply_dm_call(unnamed, UserTable{}, records, "!dm:x");
  EXPECT_EQ(unnamed.channels["dm"][0].name, "pat");

  // The voice room is in no direct chat record, so the server id stays and no "dm" channel
  // appears.
  Snapshot elsewhere;
  elsewhere.record = {{"voice", {{"serverId", "!s:x"}}}};
  apply_dm_call(elsewhere, UserTable{}, records, "!v:x");
  EXPECT_EQ(elsewhere.record["voice"]["serverId"], "!s:x");
  EXPECT_FALSE(elsewhere.channels.contains("dm"));
}

}  // namespace
}  // namespace brelk::snapshot
