/*
 * Covers decoding and merging apart from each other. The decoding cases feed hand-built JSON
 * pages, newest first, through events_to_batch; the merging cases prepare a cached room and a
 * batch directly, so they do not depend on the decoder. The live timeline decoder serves as the
 * reference in one case, which ties both ways of reading a message together.
 */
#include "core/chat/fetched_events.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/session/message_content.h"
#include "core/state/apply_client_event.h"

namespace brelk::chat {
namespace {

using nlohmann::json;

json message(const std::string& id, const std::string& sender, std::uint64_t ts, json content) {
  return {{"type", "m.room.message"},
          {"event_id", id},
          {"sender", sender},
          {"origin_server_ts", ts},
          {"content", std::move(content)}};
}

json text(const std::string& id, const std::string& sender, std::uint64_t ts, const std::string& body) {
  return message(id, sender, ts, {{"msgtype", "m.text"}, {"body", body}});
}

// The outer body carries a "* " prefix that the new content lacks, so a decoder reading the wrong
// field would show up in the compared text.
json edit(const std::string& id, const std::string& sender, std::uint64_t ts, const std::string& target,
          const std::string& body) {
  return message(id, sender, ts,
                 {{"msgtype", "m.text"},
                  {"body", "* " + body},
                  {"m.new_content", {{"msgtype", "m.text"}, {"body", body}}},
                  {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", target}}}});
}

json encrypted(const std::string& id, std::uint64_t ts) {
  return {{"type", "m.room.encrypted"},
          {"event_id", id},
          {"sender", "@b:x"},
          {"origin_server_ts", ts},
          {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}};
}

// The two threaded messages differ in "is_falling_back": false makes "$q" a real reply target,
// while true means the reply part only serves clients without threads, so no reply target is
// expected.
TEST(EventsToBatch, HistoryReadsRepliesThreadsAndUntypedMessagesAsTheLiveTimelineDoes) {
  const std::vector<json> page = {
      message("$answer", "@b:x", 4,
              {{"msgtype", "m.text"},
               {"body", "answer"},
               {"m.relates_to",
                {{"rel_type", "m.thread"},
                 {"event_id", "$root"},
                 {"is_falling_back", false},
                 {"m.in_reply_to", {{"event_id", "$q"}}}}}}),
      message("$plain", "@b:x", 3,
              {{"msgtype", "m.text"},
               {"body", "in thread"},
               {"m.relates_to",
                {{"rel_type", "m.thread"},
                 {"event_id", "$root"},
                 {"is_falling_back", true},
                 {"m.in_reply_to", {{"event_id", "$root"}}}}}}),
      message("$untyped", "@b:x", 2, {{"body", "no type"}}),
  };
  auto batch = events_to_batch(page);
  ASSERT_EQ(batch.messages.size(), 3u);
  // The batch reverses the page, so each record is matched to its source event by id rather than
  // by position.
  for (const state::MessageRecord& record : batch.messages) {
    const json& event =
        *std::ranges::find_if(page, [&](const json& e) { return e["event_id"] == record.id; });
    auto live = session::timeline_event_to_message("!r:x", event, false);
    ASSERT_TRUE(live);
    const auto& message = std::get<state::MessageEvent>(*live);
    EXPECT_EQ(record.reply_to, message.reply_to) << record.id;
    EXPECT_EQ(record.thread, message.thread) << record.id;
    EXPECT_EQ(record.text, message.text) << record.id;
  }
  // Index 2 is the newest record, "$answer", though it stands first in the page.
  EXPECT_EQ(batch.messages[2].reply_to, "$q");
  EXPECT_EQ(batch.messages[1].reply_to, std::nullopt);
  EXPECT_EQ(batch.messages[0].text, "no type");
}

// One page mixes the event kinds so that their effects on each other are seen. "$m1" has three
// edits: 50 beats 40, and the one at 45 is dropped because "@b:x" did not write the message. The
// target "$gone" is not in the page, so its edit must come out separately.
TEST(EventsToBatch, DecodesAPageNewestFirstIntoRecordsOldestFirst) {
  const std::vector<json> page = {
      edit("$e2", "@a:x", 50, "$m1", "newest edit"),
      edit("$e1", "@a:x", 40, "$m1", "older edit"),
      edit("$e3", "@b:x", 45, "$m1", "not the author"),
      edit("$e4", "@a:x", 30, "$gone", "elsewhere"),
      {{"type", "m.reaction"},
       {"event_id", "$r1"},
       {"sender", "@b:x"},
       {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$m1"}, {"key", "👍"}}}}}},
      {{"type", "m.reaction"},
       {"event_id", "$r2"},
       {"sender", "@b:x"},
       {"unsigned", {{"redacted_because", json::object()}}},
       {"content", {{"m.relates_to", {{"event_id", "$m1"}, {"key", "x"}}}}}},
      message(
          "$reply", "@b:x", 20,
          {{"msgtype", "m.text"},
           {"body", "> <@a:x> hi\n\nanswer"},
           {"m.relates_to",
            {{"rel_type", "m.thread"}, {"event_id", "$root"}, {"m.in_reply_to", {{"event_id", "$m1"}}}}}}),
      message("$img", "@b:x", 15, {{"msgtype", "m.image"}, {"body", "a.png"}, {"filename", "a.png"}}),
      message("$cap", "@b:x", 14, {{"msgtype", "m.file"}, {"body", "see this"}, {"filename", "f.bin"}}),
      message("$nameless", "@b:x", 13, {{"msgtype", "m.file"}}),
      message("$deleted", "@b:x", 12, json::object()),
      message("$nulled", "@b:x", 11, {{"msgtype", "m.text"}, {"body", "kept"}}),
      text("$m1", "@a:x", 10, "original"),
      "not an event",
  };
  auto batch = events_to_batch(page);
  // Only the trailing string is left out of the count; edits and reactions are events too, so 14
  // entries give 13.
  EXPECT_EQ(batch.count, page.size() - 1);
  std::vector<std::string> ids;
  for (const auto& m : batch.messages) {
    ids.push_back(m.id);
  }
  EXPECT_EQ(ids,
            (std::vector<std::string>{"$m1", "$nulled", "$deleted", "$nameless", "$cap", "$img", "$reply"}));
  EXPECT_EQ(batch.messages[0].text, "newest edit");
  // The edit's own time is recorded, not the message's time of 10.
  EXPECT_EQ(batch.messages[0].edited_ts, 50u);
  // Index 2 has empty content and no redaction mark. Index 1 has an ordinary body and must stay,
  // whatever its id suggests.
  EXPECT_TRUE(batch.messages[2].deleted);
  EXPECT_FALSE(batch.messages[1].deleted);
  // This message has neither body nor filename, so the name, type and size all come from defaults.
  EXPECT_EQ(batch.messages[3].file->name, "file");
  EXPECT_EQ(batch.messages[3].file->mime, "application/octet-stream");
  EXPECT_EQ(batch.messages[3].file->size, 0u);
  // Body and filename differ here, so the body is a caption; in the next record they are equal and
  // no text is left.
  EXPECT_EQ(batch.messages[4].text, "see this");
  EXPECT_EQ(batch.messages[5].text, "");
  EXPECT_EQ(batch.messages[5].file->kind, "image");
  // The quoted line and the blank line after it are removed, leaving only the reply's own words.
  EXPECT_EQ(batch.messages[6].text, "answer");
  EXPECT_EQ(batch.messages[6].reply_to, "$m1");
  EXPECT_EQ(batch.messages[6].thread, "$root");
  // "$r2" is missing because its empty "redacted_because" object already counts as a redaction.
  ASSERT_EQ(batch.reactions.size(), 1u);
  EXPECT_EQ(batch.reactions[0], (state::RoomReaction{"$r1", "$m1", "👍", "@b:x"}));
  EXPECT_EQ(batch.edits, (std::vector<EditRecord>{{"$gone", "elsewhere", "@a:x", 30}}));
}

// The call at 100000 hides placeholders from 98000 to 120000. "$near" at 98500 falls inside and
// "$late" at 121000 outside. "$key" at 5 is far from the call, so it can only be dropped for its
// call-key relation.
TEST(EventsToBatch, HidesUndecryptablePlaceholdersNearCallMembershipOnly) {
  const std::vector<json> page = {
      encrypted("$late", 100'000 + 21'000),
      encrypted("$near", 100'000 - 1'500),
      {{"type", "org.matrix.msc3401.call.member"}, {"origin_server_ts", 100'000}},
      {{"type", "m.room.encrypted"},
       {"event_id", "$key"},
       {"origin_server_ts", 5},
       {"content", {{"m.relates_to", {{"rel_type", "org.zorv.brelk.call_key"}}}}}},
  };
  auto batch = events_to_batch(page);
  ASSERT_EQ(batch.messages.size(), 1u);
  EXPECT_EQ(batch.messages[0].id, "$late");
  EXPECT_EQ(batch.messages[0].decryption, state::Decryption::waiting);
}

// GoogleTest builds a new fixture for each test, so no cached message or waiting edit carries
// over.
class CollectTest : public testing::Test {
 protected:
  state::AppState state;
  const std::string room = "!r:x";
};

TEST_F(CollectTest, AnEmptyBatchForANewRoomChangesNothingVisible) {
  EXPECT_FALSE(collect_room_messages(state, room, {}));
  // The merge creates the room's entries even for an empty batch; without them at() would throw.
  EXPECT_TRUE(state.messages.at(room).empty());
  EXPECT_TRUE(state.room_reactions.at(room).empty());
}

// Each batch message takes another branch of the merge: "$old" is new, "$utd" replaces a
// placeholder, and "$m" deletes a readable message. The times 1, 5 and 6 fix the order checked
// below.
TEST_F(CollectTest, MergesReadableVersionsDeletionsEditsAndReactionsOnce) {
  state.messages[room] = {
      {.id = "$utd", .author = "@a:x", .ts = 5, .edited_ts = 7, .decryption = state::Decryption::waiting},
      {.id = "$m", .author = "@a:x", .text = "m", .ts = 6},
  };
  state.messages[room][0].text = "earlier edit";
  HistoryBatch batch;
  batch.messages = {
      {.id = "$old", .author = "@c:x", .text = "old", .ts = 1},
      {.id = "$utd", .author = "@a:x", .text = "readable", .ts = 5},
      {.id = "$m", .author = "@a:x", .ts = 6, .deleted = true},
  };
  // The first edit meets a message deleted earlier in the same merge, and the second has no cached
  // target, so it must wait.
  batch.edits = {{"$m", "ignored: deleted", "@a:x", 9}, {"$later", "waits", "@a:x", 3}};
  batch.reactions = {{"$r", "$m", "👍", "@c:x"}};
  EXPECT_TRUE(collect_room_messages(state, room, batch));
  const auto& list = state.messages.at(room);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "$old");
  // The edit made at 7 on the placeholder survives the arrival of the readable version.
  EXPECT_EQ(list[1].text, "earlier edit");
  EXPECT_EQ(list[1].decryption, state::Decryption::clear);
  EXPECT_TRUE(list[2].deleted);
  EXPECT_TRUE(state.profiles.contains("@c:x"));
  EXPECT_TRUE(state.pending_edits.at(room).contains({"$later", "@a:x"}));
  // Sending the same reaction again must report no change, or the UI would refresh for nothing.
  EXPECT_FALSE(collect_room_messages(state, room, HistoryBatch{.reactions = batch.reactions}));
  EXPECT_EQ(state.room_reactions.at(room).size(), 1u);
}

TEST_F(CollectTest, AnEditByAnotherSenderIsIgnoredAndAWaitingEditAppliesOnArrival) {
  state.messages[room] = {{.id = "$m", .author = "@a:x", .text = "m", .ts = 6}};
  // The newer edit is stored first, so "fixed" at 20 has to hold its place against "older" at 10
  // arriving after it.
  state::store_pending_edit(state, room, "$new", "@a:x", 20, "fixed");
  state::store_pending_edit(state, room, "$new", "@a:x", 10, "older");
  HistoryBatch batch;
  batch.messages = {{.id = "$new", .author = "@a:x", .text = "typo", .ts = 8}};
  batch.edits = {{"$m", "hijack", "@b:x", 9}};
  collect_room_messages(state, room, batch);
  EXPECT_EQ(state.messages.at(room)[0].text, "m");
  EXPECT_EQ(state.messages.at(room)[1].text, "fixed");
  // Taking the last waiting edit also removes the room's entry from the pending store.
  EXPECT_FALSE(state.pending_edits.contains(room));
}

TEST_F(CollectTest, OldestEventIdSkipsLocalIds) {
  EXPECT_EQ(oldest_event_id(state, room), std::nullopt);
  // The local message is older, yet it is skipped because its id does not start with "$".
  state.messages[room] = {{.id = "local-1", .ts = 1}, {.id = "$b", .ts = 2}};
  EXPECT_EQ(oldest_event_id(state, room), "$b");
}

}  // namespace
}  // namespace brelk::chat
