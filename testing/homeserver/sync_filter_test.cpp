#include <gtest/gtest.h>

#include "testing/homeserver/world_test_support.h"

namespace brelk::homeserver {
namespace {

using world_testing::Client;

class SyncFilter : public world_testing::WorldTest {
 protected:
  void SetUp() override {
    room_ = create_room(alice_, {{"preset", "public_chat"}});
    other_room_ = create_room(alice_, {{"preset", "public_chat"}});
    for (const auto& room : {room_, other_room_}) {
      EXPECT_EQ(bob_.call("POST", {"join", room}).status, 200);
      EXPECT_EQ(eve_.call("POST", {"join", room}).status, 200);
    }
  }

  std::string send(Client& who, const std::string& room, const std::string& type, json content) {
    return who.call("PUT", {"rooms", room, "send", type, "f" + std::to_string(++txn_)}, content)
        .body["event_id"];
  }

  world_testing::Answer sync_with(Client& who, const json& filter) {
    return who.call("GET", {"sync"}, json::object(), {{"filter", filter.dump()}});
  }

  static std::vector<std::string> bodies(const json& events) {
    std::vector<std::string> result;
    for (const auto& event : events)
      if (event["content"].contains("body"))
        result.push_back(event["content"]["body"]);
    return result;
  }

  bool registered_ = [this] {
    WorldTest::SetUp();
    return true;
  }();
  Client alice_ = login("alice");
  Client bob_ = login("bob");
  Client eve_ = login("eve");
  std::string room_;
  std::string other_room_;
  int txn_ = 0;
};

TEST_F(SyncFilter, TheTimelineKeepsTheTypesAndSendersAskedForAndItsLimitCountsWhatIsKept) {
  send(bob_, room_, "m.room.message", {{"msgtype", "m.text"}, {"body", "one"}});
  send(bob_, room_, "org.example.custom", {{"body", "custom"}});
  send(eve_, room_, "m.room.message", {{"msgtype", "m.text"}, {"body", "two"}});
  send(bob_, room_, "m.room.message", {{"msgtype", "m.text"}, {"body", "three"}});
  const struct {
    json timeline;
    std::vector<std::string> bodies;
  } cases[] = {
      {{{"types", {"m.room.message"}}}, {"one", "two", "three"}},
      {{{"types", {"m.room.*"}}, {"not_senders", {"@eve:test.local"}}}, {"one", "three"}},
      {{{"not_types", {"m.room.message"}}}, {"custom"}},
      {{{"types", {"m.room.message"}}, {"limit", 2}}, {"two", "three"}},
      {{{"senders", {"@eve:test.local"}}}, {"two"}},
      {{{"types", nullptr}, {"limit", 3}}, {"custom", "two", "three"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeline.dump());
    auto answer = sync_with(alice_, {{"room", {{"timeline", c.timeline}}}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(bodies(answer.body["rooms"]["join"][room_]["timeline"]["events"]), c.bodies);
  }
  auto limited = sync_with(alice_, {{"room", {{"timeline", {{"types", {"m.room.message"}}, {"limit", 2}}}}}});
  EXPECT_EQ(limited.body["rooms"]["join"][room_]["timeline"]["limited"], true);
}

TEST_F(SyncFilter, RoomListsChooseTheRooms) {
  auto only = sync_with(alice_, {{"room", {{"rooms", {room_}}}}}).body["rooms"]["join"];
  EXPECT_TRUE(only.contains(room_));
  EXPECT_FALSE(only.contains(other_room_));
  auto without = sync_with(alice_, {{"room", {{"not_rooms", {room_}}}}}).body["rooms"]["join"];
  EXPECT_FALSE(without.contains(room_));
  EXPECT_TRUE(without.contains(other_room_));
  // A timeline filter's own room lists empty the timeline of the rooms they leave out.
  send(bob_, other_room_, "m.room.message", {{"msgtype", "m.text"}, {"body", "elsewhere"}});
  auto timeline = sync_with(alice_, {{"room", {{"timeline", {{"not_rooms", {other_room_}}}}}}}).body;
  EXPECT_TRUE(timeline["rooms"]["join"][other_room_]["timeline"]["events"].empty());
}

TEST_F(SyncFilter, LazyLoadingSendsOnlyTheMembersTheTimelineShows) {
  send(bob_, room_, "m.room.message", {{"msgtype", "m.text"}, {"body", "from bob"}});
  auto members = [&](const json& filter) {
    std::set<std::string> found;
    const json room = sync_with(alice_, filter).body["rooms"]["join"][room_];
    for (const auto& section : {"state", "timeline"})
      for (const auto& event : room[section]["events"])
        if (event["type"] == "m.room.member")
          found.insert(event["state_key"].get<std::string>());
    return found;
  };
  const json timeline = {{"limit", 1}};
  EXPECT_EQ(members({{"room", {{"timeline", timeline}}}}),
            (std::set<std::string>{"@alice:test.local", "@bob:test.local", "@eve:test.local"}));
  EXPECT_EQ(members({{"room", {{"timeline", timeline}, {"state", {{"lazy_load_members", true}}}}}}),
            (std::set<std::string>{"@alice:test.local", "@bob:test.local"}));
}

TEST_F(SyncFilter, EventFieldsCutTheEventsDownAndContainsUrlPicksByUrl) {
  send(bob_, room_, "m.room.message", {{"msgtype", "m.text"}, {"body", "plain"}});
  send(bob_, room_, "m.room.message",
       {{"msgtype", "m.image"}, {"body", "picture"}, {"url", "mxc://test.local/abc"}});
  const json events = sync_with(alice_, {{"event_fields", {"type", "content.body"}},
                                         {"room", {{"timeline", {{"types", {"m.room.message"}}}}}}})
                          .body["rooms"]["join"][room_]["timeline"]["events"];
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], (json{{"type", "m.room.message"}, {"content", {{"body", "picture"}}}}));

  auto by_url = [&](bool with_url) {
    return bodies(
        sync_with(alice_,
                  {{"room", {{"timeline", {{"types", {"m.room.message"}}, {"contains_url", with_url}}}}}})
            .body["rooms"]["join"][room_]["timeline"]["events"]);
  };
  EXPECT_EQ(by_url(true), std::vector<std::string>{"picture"});
  EXPECT_EQ(by_url(false), std::vector<std::string>{"plain"});
}

TEST_F(SyncFilter, APageOfHistoryKeepsWhatTheSameFilterKeepsInASync) {
  send(bob_, room_, "m.room.message", {{"msgtype", "m.text"}, {"body", "plain"}});
  send(eve_, room_, "m.room.message",
       {{"msgtype", "m.image"}, {"body", "picture"}, {"url", "mxc://test.local/abc"}});
  send(bob_, room_, "org.example.custom", {{"body", "custom"}});
  const json filters[] = {
      {{"contains_url", true}},
      {{"contains_url", false}, {"types", {"m.room.message"}}},
      {{"types", {"m.room.*", "org.*"}}, {"not_senders", {"@eve:test.local"}}},
      {{"not_types", {"m.room.message"}}, {"senders", {"@bob:test.local"}}},
  };
  for (const auto& filter : filters) {
    SCOPED_TRACE(filter.dump());
    json timeline = filter;
    timeline["limit"] = 50;
    const auto synced = sync_with(alice_, {{"room", {{"timeline", timeline}}}});
    ASSERT_EQ(synced.status, 200) << synced.body.dump();
    const auto page = alice_.call("GET", {"rooms", room_, "messages"}, json::object(),
                                  {{"dir", "f"}, {"limit", "50"}, {"filter", filter.dump()}});
    ASSERT_EQ(page.status, 200) << page.body.dump();
    EXPECT_EQ(page.body["chunk"], synced.body["rooms"]["join"][room_]["timeline"]["events"]);
  }
}

TEST_F(SyncFilter, ALazyLoadingPageOfHistoryBringsTheMembersOfItsSenders) {
  send(bob_, room_, "m.room.message", {{"msgtype", "m.text"}, {"body", "from bob"}});
  send(eve_, room_, "m.room.message", {{"msgtype", "m.text"}, {"body", "from eve"}});
  auto members = [&](const json& filter) {
    const auto page = alice_.call("GET", {"rooms", room_, "messages"}, json::object(),
                                  {{"dir", "b"}, {"limit", "1"}, {"filter", filter.dump()}});
    EXPECT_EQ(page.status, 200) << page.body.dump();
    std::vector<std::string> found;
    for (const auto& event : page.body.value("state", json::array()))
      if (event["type"] == "m.room.member" && event["content"]["membership"] == "join")
        found.push_back(event["state_key"].get<std::string>());
    return found;
  };
  EXPECT_EQ(members({{"lazy_load_members", true}}), std::vector<std::string>{"@eve:test.local"});
  EXPECT_EQ(members({{"lazy_load_members", true}, {"senders", {"@bob:test.local"}}}),
            std::vector<std::string>{"@bob:test.local"});
  EXPECT_EQ(members(json::object()), std::vector<std::string>{});
}

TEST_F(SyncFilter, ABadFilterIsRefusedAsServersRefuseIt) {
  const json bad[] = {
      {{"room", {{"timeline", {{"limit", "10"}}}}}},
      {{"room", {{"timeline", {{"types", "m.room.message"}}}}}},
      {{"room", {{"timeline", {{"types", {1, 2}}}}}}},
      {{"room", {{"rooms", "!r:test.local"}}}},
      {{"room", {{"state", {{"lazy_load_members", "yes"}}}}}},
      {{"room", {{"timeline", {{"contains_url", 1}}}}}},
      {{"event_fields", "content.body"}},
      {{"event_format", "xml"}},
      {{"room", 5}},
      {{"presence", {{"not_types", 3}}}},
  };
  for (const auto& filter : bad) {
    SCOPED_TRACE(filter.dump());
    auto inline_sync = sync_with(alice_, filter);
    EXPECT_EQ(inline_sync.status, 400);
    EXPECT_EQ(inline_sync.body["errcode"], "M_BAD_JSON");
    auto upload = alice_.call("POST", {"user", "@alice:test.local", "filter"}, filter);
    EXPECT_EQ(upload.status, 400);
    EXPECT_EQ(upload.body["errcode"], "M_BAD_JSON");
    // A page of history takes the room's timeline filter on its own.
    const json room = filter.value("room", json());
    const json timeline = room.is_object() ? room.value("timeline", json()) : json();
    if (timeline.is_object() && !timeline.contains("limit")) {
      auto page =
          alice_.call("GET", {"rooms", room_, "messages"}, json::object(), {{"filter", timeline.dump()}});
      EXPECT_EQ(page.status, 400);
      EXPECT_EQ(page.body["errcode"], "M_BAD_JSON");
    }
  }
  auto not_json = alice_.call("GET", {"sync"}, json::object(), {{"filter", "{not json"}});
  EXPECT_EQ(not_json.body["errcode"], "M_BAD_JSON");
  auto unknown = alice_.call("GET", {"sync"}, json::object(), {{"filter", "77"}});
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.body["errcode"], "M_INVALID_PARAM");
  // A stored filter works by its id.
  const json good = {{"room", {{"timeline", {{"limit", 1}}}, {"state", {{"lazy_load_members", true}}}}}};
  auto stored = alice_.call("POST", {"user", "@alice:test.local", "filter"}, good);
  ASSERT_EQ(stored.status, 200);
  auto by_id = alice_.call("GET", {"sync"}, json::object(), {{"filter", stored.body["filter_id"]}});
  EXPECT_EQ(by_id.status, 200);
  EXPECT_EQ(by_id.body["rooms"]["join"][room_]["timeline"]["events"].size(), 1u);
}

}  // namespace
}  // namespace brelk::homeserver
