// Message lists kept from one build to the next: a room is written again when what it shows changed, and
// only then.
#include "core/snapshot/kept_messages.h"

#include <gtest/gtest.h>

#include <functional>

namespace brelk::snapshot {
namespace {

constexpr const char* kMe = "@me:x";

// Two rooms: "!a:x" with an own message, a formatted one and a reply; "!b:x" with one message.
void fill(state::AppState& state) {
  // "$3" answers "$1", so a change of the first message can also concern how the third is shown.
  state.messages["!a:x"] = {{.id = "$1", .author = kMe, .text = "mine", .ts = 10},
                            {.id = "$2", .author = "@ann:x", .text = "**bold**", .ts = 20},
                            {.id = "$3", .author = "@ann:x", .text = "yes", .ts = 30, .reply_to = "$1"}};
  state.messages["!b:x"] = {{.id = "$4", .author = "@bob:x", .text = "other room", .ts = 40}};
  // Before the first message at 10; the row that moves the marker to 15 puts it between "$1" and
  // "$2".
  state.read_up_to["!a:x"] = 5;
}

state::OutboxItem pending(std::string id, std::string room) {
  state::OutboxItem item;
  item.id = std::move(id);
  item.room = std::move(room);
  item.text = "on its way";
  return item;
}

// The texts by room, and what a keeper with nothing kept writes for the same state.
std::map<std::string, std::string> plain(const MessageTexts& texts) {
  // Copies the strings, because comparing MessageTexts directly would compare pointers, and equal
  // texts written twice would differ.
  std::map<std::string, std::string> out;
  for (const auto& [room, text] : texts) {
    out.emplace(room, *text);
  }
  return out;
}

std::map<std::string, std::string> fresh(const state::AppState& state) {
  // A new keeper has no entries, so each room is written from the present state.
  KeptMessages nothing_kept;
  return plain(nothing_kept.room_texts(state, kMe));
}

TEST(KeptMessagesTest, AnUnchangedRoomIsNotWrittenAgain) {
  state::AppState state;
  fill(state);
  KeptMessages kept;
  const MessageTexts first = kept.room_texts(state, kMe);
  // One per room. The count runs on over the keeper's life, so a second build that writes nothing
  // leaves it at 2.
  EXPECT_EQ(kept.lists_written(), 2U);
  const MessageTexts second = kept.room_texts(state, kMe);
  EXPECT_EQ(kept.lists_written(), 2U);
  EXPECT_EQ(plain(second), plain(first));
  EXPECT_EQ(plain(second), fresh(state));
}

struct Change {
  const char* what;
  std::function<void(state::AppState&)> apply;
};

TEST(KeptMessagesTest, AChangeOfWhatARoomShowsWritesThatRoomAloneAgain) {
  // Every row touches "!a:x" alone and gets its own state and keeper, so no row builds on another.
  const Change changes[] = {
      {"a reaction",
       [](state::AppState& s) {
         s.room_reactions["!a:x"].push_back({"$r", "$2", "👍", "@ann:x"});
       }},
      {"the read marker", [](state::AppState& s) { s.read_up_to["!a:x"] = 15; }},
      {"an edit",
       [](state::AppState& s) { state::apply_message_edit(s.messages["!a:x"][1], 50, "_edited_"); }},
      {"an edit of the message answered",
       [](state::AppState& s) { state::apply_message_edit(s.messages["!a:x"][0], 50, "changed"); }},
      {"a deletion", [](state::AppState& s) { state::redact_message(s.messages["!a:x"][1]); }},
      {"a new message",
       [](state::AppState& s) { s.messages["!a:x"].push_back({.id = "$5", .author = "@ann:x", .ts = 60}); }},
      {"a pending send", [](state::AppState& s) { s.outbox.push_back(pending("brelk1", "!a:x")); }},
  };
  for (const Change& change : changes) {
    state::AppState state;
    fill(state);
    KeptMessages kept;
    const MessageTexts before = kept.room_texts(state, kMe);
    change.apply(state);
    const MessageTexts after = kept.room_texts(state, kMe);
    // Two lists from the first build and one for the changed room; 4 would mean that the untouched
    // room was written as well.
    EXPECT_EQ(kept.lists_written(), 3U) << change.what;
    // Compares contents, so a room written again with the same text would fail here.
    EXPECT_NE(*after.at("!a:x"), *before.at("!a:x")) << change.what;
    // Compares pointers: the other room must hand out the very object of the first build, not an
    // equal copy.
    EXPECT_EQ(after.at("!b:x"), before.at("!b:x"))
        << change.what << ": the other room's text is the one kept";
    EXPECT_EQ(plain(after), fresh(state)) << change.what;
  }
}

TEST(KeptMessagesTest, ARoomWithPendingSendsIsWrittenByEveryBuildUntilTheyAreGone) {
  state::AppState state;
  fill(state);
  state.outbox.push_back(pending("brelk1", "!a:x"));
  // This room has no cached messages, so it gets a text through the outbox alone.
  state.outbox.push_back(pending("brelk2", "!new:x"));
  KeptMessages kept;
  kept.room_texts(state, kMe);
  // "!b:x" from the cache, then "!a:x" and "!new:x" for their pending sends.
  EXPECT_EQ(kept.lists_written(), 3U);
  state.outbox.front().sent = 10;  // progress moves on without anything else changing
  kept.room_texts(state, kMe);
  // The two pending rooms again, while "!b:x" stands: 3 + 2.
  EXPECT_EQ(kept.lists_written(), 5U);
  state.outbox.clear();
  const MessageTexts sent = kept.room_texts(state, kMe);
  // "!a:x" has to be written once more although its cache did not change, since a pending room's
  // text is not kept; "!new:x" is in neither source now.
  EXPECT_EQ(kept.lists_written(), 6U);
  EXPECT_EQ(plain(sent), fresh(state));
  EXPECT_FALSE(sent.contains("!new:x"));
}

TEST(KeptMessagesTest, AnotherAccountOrAForgottenOneStartsAnew) {
  state::AppState state;
  fill(state);
  KeptMessages kept;
  kept.room_texts(state, kMe);
  const MessageTexts other = kept.room_texts(state, "@ann:x");
  // Another own user drops both kept rooms, so 2 + 2.
  EXPECT_EQ(kept.lists_written(), 4U);
  KeptMessages nothing_kept;
  EXPECT_EQ(plain(other), plain(nothing_kept.room_texts(state, "@ann:x")));
  kept.forget();
  kept.room_texts(state, "@ann:x");
  // The user is the same as before, so these two writes come from forget() alone; it leaves the
  // counter running.
  EXPECT_EQ(kept.lists_written(), 6U);
}

// Each cache counts its own writes: another one, even as far on in its count, shares none of its lists.
TEST(KeptMessagesTest, AnotherMessageCacheIsWrittenAnew) {
  state::AppState state;
  fill(state);
  state.messages["!b:x"];  // counted as writes, changing nothing
  state.messages["!b:x"];
  KeptMessages kept;
  kept.room_texts(state, kMe);
  state::AppState other;
  fill(other);
  state::apply_message_edit(other.messages["!a:x"][1], 50, "changed elsewhere");
  other.messages["!b:x"];
  // Four index accesses on each side bring the counts level, so the revision cannot tell the
  // caches apart. Both states are alive at once, which makes their addresses differ.
  ASSERT_EQ(other.messages.revision(), state.messages.revision());
  EXPECT_EQ(plain(kept.room_texts(other, kMe)), fresh(other));
}

TEST(KeptMessagesTest, ARoomGoneFromTheStateIsNotKept) {
  state::AppState state;
  fill(state);
  KeptMessages kept;
  kept.room_texts(state, kMe);
  // A copy, since a reference into the cache would not survive the erase.
  const auto gone = state.messages.at("!b:x");
  state.messages.erase("!b:x");
  EXPECT_FALSE(kept.room_texts(state, kMe).contains("!b:x"));
  state.messages["!b:x"] = gone;
  kept.room_texts(state, kMe);
  // Two at first, none while the room was away, one on its return.
  EXPECT_EQ(kept.lists_written(), 3U);  // written again on its return
}

}  // namespace
}  // namespace brelk::snapshot
