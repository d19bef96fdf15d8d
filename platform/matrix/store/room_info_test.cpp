/*
 * Feeds made-up sync responses to a real `StateStore` in a temporary file and checks what
 * `room_info` and `display_name` make of them. The fixture opens a new store for each test and
 * deletes its files afterwards. The naming cases share one parameterised test that goes through
 * `join` and `name`, while the other tests build their whole response themselves. In all of them
 * the own user is "@me:x".
 */
#include "platform/matrix/store/room_info.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brelk::matrix::store {
namespace {

namespace fs = std::filesystem;

// A full state event. Its id is made from type and key, so events for different state entries get
// different ids; the sender is us unless given.
json state(std::string type, std::string key, json content, std::string sender = "@me:x") {
  return {{"type", type},
          {"state_key", key},
          {"content", content},
          {"sender", sender},
          {"event_id", "$" + type + key}};
}

// The user is both the state key and the sender, as when someone joins by themselves. Without a
// name the content has no "displayname" at all.
json member(std::string user, std::string membership, std::optional<std::string> name = std::nullopt) {
  json content = {{"membership", membership}};
  if (name)
    content["displayname"] = *name;
  return state("m.room.member", user, content, user);
}

class RoomInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterised tests have names such as "FollowsTheNamingOrder/Name"; the slash would
    // otherwise be read as a folder in the path.
    std::ranges::replace(test_name, '/', '_');
    file_ = fs::temp_directory_path() /
            ("brelk-roominfo-" + std::to_string(::getpid()) + "-" + test_name + ".db");
    // The process id and test name keep runs at the same time apart, but an id can come round
    // again, so a file left by an earlier run is removed first.
    fs::remove(file_);
    auto opened = StateStore::open(file_, "pw");
    ASSERT_TRUE(opened) << opened.error().chain_text() << " " << file_;
    store_ = std::move(*opened);
  }
  void TearDown() override {
    // The store is closed before its files are deleted, the database's write-ahead log and shared
    // memory files among them.
    store_.reset();
    for (const char* suffix : {"", "-wal", "-shm"})
      fs::remove(file_.string() + suffix);
  }

  // Applies one sync in which we have joined "!r:x" with these state events and this summary.
  void join(json events, json summary = json::object()) {
    json response = {
        {"next_batch", "s1"},
        {"rooms", {{"join", {{"!r:x", {{"state", {{"events", events}}}, {"summary", summary}}}}}}}};
    ASSERT_TRUE(store_->apply_sync(response));
  }

  // Needs "!r:x" to be in the store already, so `join` comes first.
  std::string name() {
    auto info = room_info(*store_, "!r:x", "@me:x").value().value();
    return display_name(*store_, info, "@me:x").value();
  }

  fs::path file_;
  std::unique_ptr<StateStore> store_;
};

struct NameCase {
  std::string label;
  json events;
  json summary;
  std::string expected;
};

class DisplayNameTest : public RoomInfoTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DisplayNameTest, FollowsTheNamingOrder) {
  join(GetParam().events, GetParam().summary);
  EXPECT_EQ(name(), GetParam().expected);
}

const json kMe = member("@me:x", "join", "Me");

// Only "ManyFromSummary" has a summary: 6 joined less us leaves 5, and two heroes leave 3 others.
// The rest count the member events. In "TwoOthers" two joined and one invited leave 2 besides us,
// just the two names. In "EveryoneLeft" only we are counted and Bob is found among those who left.
// "Name" also sets an alias, to show that the name goes before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayNameTest,
    ::testing::Values(
        NameCase{"Name",
                 {kMe, state("m.room.name", "", {{"name", "Plans"}}),
                  state("m.room.canonical_alias", "", {{"alias", "#p:x"}})},
                 {},
                 "Plans"},
        NameCase{"Alias", {kMe, state("m.room.canonical_alias", "", {{"alias", "#p:x"}})}, {}, "#p:x"},
        NameCase{"OneOther", {kMe, member("@bob:x", "join", "Bob")}, {}, "Bob"},
        NameCase{"OtherWithoutName", {kMe, member("@bob:x", "join")}, {}, "@bob:x"},
        NameCase{"TwoOthers",
                 {kMe, member("@bob:x", "join", "Bob"), member("@cat:x", "invite", "Cat")},
                 {},
                 "Bob and Cat"},
        NameCase{"ManyFromSummary",
                 {kMe, member("@bob:x", "join", "Bob"), member("@cat:x", "join", "Cat")},
                 {{"m.heroes", {"@bob:x", "@cat:x"}}, {"m.joined_member_count", 6}},
                 "Bob, Cat and 3 others"},
        NameCase{"EveryoneLeft", {kMe, member("@bob:x", "leave", "Bob")}, {}, "Empty Room (was Bob)"},
        NameCase{"Alone", {kMe}, {}, "Empty Room"}),
    [](const auto& test_info) { return test_info.param.label; });

TEST_F(RoomInfoTest, ReadsRoomFieldsCreatorsTagsAndUnreadMark) {
  json response = {
      {"next_batch", "s1"},
      {"rooms",
       {{"join",
         {{"!r:x",
           {{"state",
             {{"events",
               {state("m.room.create", "",
                      {{"room_version", "12"}, {"type", "m.space"}, {"additional_creators", {"@co:x"}}}),
                state("m.room.topic", "", {{"topic", "About"}}),
                state("m.room.avatar", "", {{"url", "mxc://x/a"}}),
                state("m.room.join_rules", "", {{"join_rule", "knock"}}),
                state("m.room.encryption", "", {{"algorithm", "m.megolm.v1.aes-sha2"}}), kMe}}}},
            {"unread_notifications", {{"notification_count", 4}, {"highlight_count", 1}}},
            {"account_data",
             {{"events",
               {{{"type", "m.tag"}, {"content", {{"tags", {{"m.favourite", {{"order", 0.1}}}}}}}},
                {{"type", "m.marked_unread"}, {"content", {{"unread", true}}}}}}}}}}}}}}};
  ASSERT_TRUE(store_->apply_sync(response));
  auto info = room_info(*store_, "!r:x", "@me:x").value().value();
  EXPECT_EQ(info.room_type, "m.space");
  EXPECT_EQ(info.room_version, "12");
  // The create event was sent by the default sender, "@me:x", who comes before the additional
  // creator.
  EXPECT_EQ(info.creators, (std::vector<std::string>{"@me:x", "@co:x"}));
  EXPECT_EQ(info.topic, "About");
  EXPECT_EQ(info.avatar_url, "mxc://x/a");
  EXPECT_EQ(info.join_rule, "knock");
  EXPECT_TRUE(info.encrypted);
  // The response has no summary, so this is counted from our own member event.
  EXPECT_EQ(info.joined_members, 1u);
  EXPECT_EQ(info.notification_count, 4);
  EXPECT_EQ(info.highlight_count, 1);
  EXPECT_TRUE(info.tags.contains("m.favourite"));
  EXPECT_TRUE(info.marked_unread);
}

TEST_F(RoomInfoTest, InviteShowsStrippedNameAndInviter) {
  // Stripped state as an invite carries it. Our own member event is sent by Bob, which is what
  // makes him the inviter.
  json stripped = {
      {{"type", "m.room.name"}, {"state_key", ""}, {"sender", "@bob:x"}, {"content", {{"name", "Secret"}}}},
      {{"type", "m.room.member"},
       {"state_key", "@me:x"},
       {"sender", "@bob:x"},
       {"content", {{"membership", "invite"}, {"is_direct", true}}}}};
  json response = {{"next_batch", "s1"},
                   {"rooms", {{"invite", {{"!r:x", {{"invite_state", {{"events", stripped}}}}}}}}}};
  ASSERT_TRUE(store_->apply_sync(response));
  auto info = room_info(*store_, "!r:x", "@me:x").value().value();
  EXPECT_EQ(info.membership, "invite");
  EXPECT_EQ(info.name, "Secret");
  EXPECT_EQ(info.inviter, "@bob:x");
  EXPECT_EQ(info.direct_user, "@bob:x");
  // A room that was never synced reads as a success without a value.
  EXPECT_FALSE(room_info(*store_, "!other:x", "@me:x").value().has_value());
}

TEST_F(RoomInfoTest, MembersOfTheWrongKindReadAsAbsent) {
  // Values of the wrong JSON kind throughout: text or a number in place of an object, numbers as
  // text, a negative count, a fraction, and "yes" for true.
  json response = {
      {"next_batch", "s1"},
      {"rooms",
       {{"join",
         {{"!r:x",
           {{"state", {{"events", {state("m.room.name", "", "x"), state("m.room.create", "", 5), kMe}}}},
            {"summary", {{"m.joined_member_count", "7"}, {"m.invited_member_count", -2}}},
            {"unread_notifications", {{"notification_count", "4"}, {"highlight_count", 2.5}}},
            {"account_data",
             {{"events",
               {{{"type", "m.tag"}, {"content", {{"tags", "x"}}}},
                {{"type", "m.marked_unread"}, {"content", {{"unread", "yes"}}}}}}}}}}}},
        {"invite",
         {{"!i:x",
           {{"invite_state",
             {{"events",
               {{{"type", "m.room.member"},
                 {"state_key", "@me:x"},
                 {"sender", "@bob:x"},
                 {"content", {{"membership", "invite"}, {"is_direct", "yes"}}}}}}}}}}}}}}};
  ASSERT_TRUE(store_->apply_sync(response));
  auto joined = room_info(*store_, "!r:x", "@me:x");
  // Checks both that the read succeeded and that the room was found: bad content must not turn
  // into an error.
  ASSERT_TRUE(joined && *joined);
  EXPECT_FALSE((*joined)->name);
  EXPECT_EQ((*joined)->joined_members, 1u);  // counted from the members instead
  // -2 does not pass as an unsigned count, so this too comes from the member events, where nobody
  // is invited.
  EXPECT_EQ((*joined)->invited_members, 0u);
  EXPECT_EQ((*joined)->notification_count, 0);
  EXPECT_EQ((*joined)->highlight_count, 0);
  EXPECT_EQ((*joined)->tags, json::object());
  EXPECT_FALSE((*joined)->marked_unread);
  auto invited = room_info(*store_, "!i:x", "@me:x");
  ASSERT_TRUE(invited && *invited);
  EXPECT_EQ((*invited)->inviter, "@bob:x");
  // "yes" is not the JSON value true, so the invite does not count as direct, though its sender is
  // still read as the inviter.
  EXPECT_FALSE((*invited)->direct_user);
}

}  // namespace
}  // namespace brelk::matrix::store
