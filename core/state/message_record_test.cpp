/*
 * Checks the JSON form of message records and the rules for edits and redactions. Several JSON
 * checks compare whole objects, so a missing or surplus key fails them. The edit table and the
 * redaction test compare whole records with the defaulted ==, so a change to a field the rule
 * should leave alone fails too.
 */
#include "core/state/message_record.h"

#include <gtest/gtest.h>

#include "core/state/message_json.h"

namespace brelk::state {
namespace {

using nlohmann::json;

TEST(MessageJson, TimeIsTheUtcTimeOfDay) {
  EXPECT_EQ(message_time(0), "00:00");
  // 25 hours and 5 minutes: the full day drops out.
  EXPECT_EQ(message_time(90'300'000), "01:05");
  // The last millisecond of the day: leftover seconds are cut off, not rounded up to 00:00.
  EXPECT_EQ(message_time(23 * 3'600'000 + 59 * 60'000 + 59'999), "23:59");
}

TEST(MessageJson, FileTakesTheExtrasLast) {
  records::FileMeta file{"cat.png", 2048, "image/png", "image", {{"sticker", true}, {"w", 512}}};
  EXPECT_EQ(file_json(file), json::parse(R"({"name":"cat.png","size":"","bytes":2048,"kind":"image",
                                            "mime":"image/png","sticker":true,"w":512})"));
  EXPECT_TRUE(is_sticker(file));
  // An `extra` that is null, an array or a number adds no keys, so the five described ones remain.
  for (const json& extra : {json(nullptr), json::array({1}), json(5)}) {
    file.extra = extra;
    EXPECT_EQ(file_json(file).size(), 5u) << extra;
    EXPECT_FALSE(is_sticker(file)) << extra;
  }
  EXPECT_EQ(file_json(file, 0.5)["progress"], 0.5);
  // These keys clash with ones file_json has already set, the passed progress of 0.5 included.
  file.extra = {{"name", "shown.png"}, {"progress", "own"}, {"sticker", "yes"}};
  EXPECT_EQ(file_json(file, 0.5)["name"], "shown.png");
  EXPECT_EQ(file_json(file, 0.5)["progress"], "own");
  EXPECT_EQ(shown_file_name(file), "shown.png");
  EXPECT_FALSE(is_sticker(file));
  // A name that is not text is still present, so the file's own name does not step in.
  file.extra = {{"name", 7}};
  EXPECT_EQ(shown_file_name(file), std::nullopt);
  file.extra = nullptr;
  EXPECT_EQ(shown_file_name(file), "cat.png");
}

TEST(MessageJson, FlagsAreWrittenOnlyWhenTrue) {
  MessageRecord record{.id = "$e", .author = "@a:hs", .text = "secret", .ts = 5};
  EXPECT_EQ(message_json(record),
            json::parse(R"({"id":"$e","author":"@a:hs","time":"00:00","text":"secret","ts":5})"));

  // Every optional part is set, so one comparison covers each conditional key.
  record.text = "";
  record.file = records::FileMeta{"a.txt", 1, "text/plain", "file", nullptr};
  record.reply_to = "$r";
  record.thread = "$t";
  record.fwd = "@c:hs";
  record.poll = json{{"q", 1}};
  record.deleted = true;
  record.edited_ts = 9;
  record.decryption = Decryption::failed;
  record.ping = true;
  EXPECT_EQ(message_json(record), json::parse(R"({"id":"$e","author":"@a:hs","time":"00:00","text":"","ts":5,
      "file":{"name":"a.txt","size":"","bytes":1,"kind":"file","mime":"text/plain"},"replyTo":"$r",
      "thread":"$t","fwd":"@c:hs","poll":{"q":1},"deleted":true,"edited":true,"editedTs":9,"utd":true,
      "utdFinal":true,"ping":true})"));
  record.decryption = Decryption::waiting;
  EXPECT_FALSE(message_json(record).contains("utdFinal"));
  EXPECT_EQ(message_json(record)["utd"], true);
}

TEST(MessageRecord, EditRule) {
  struct Case {
    const char* name;
    MessageRecord message;
    std::uint64_t ts;
    const char* text;
    bool changed;
    MessageRecord after;
  };
  // Equal times apply, so only a strictly newer stored edit wins. A repeated text returns false
  // yet moves edited_ts from 100 to 150, while a first edit with the same text returns true.
  const std::vector<Case> cases = {
      {"deleted stays", {.deleted = true}, 500, "new", false, {.deleted = true}},
      {"older edit loses",
       {.text = "b", .edited_ts = 200},
       100,
       "new",
       false,
       {.text = "b", .edited_ts = 200}},
      {"same time applies",
       {.text = "b", .edited_ts = 200},
       200,
       "new",
       true,
       {.text = "new", .edited_ts = 200}},
      {"same text already edited",
       {.text = "new", .edited_ts = 100},
       150,
       "new",
       false,
       {.text = "new", .edited_ts = 150}},
      {"same text never edited", {.text = "new"}, 150, "new", true, {.text = "new", .edited_ts = 150}},
  };
  for (const auto& c : cases) {
    MessageRecord message = c.message;
    EXPECT_EQ(apply_message_edit(message, c.ts, c.text), c.changed) << c.name;
    EXPECT_EQ(message, c.after) << c.name;
  }
}

TEST(MessageRecord, SameEditTwiceChangesOnlyOnce) {
  MessageRecord message{.text = "a"};
  EXPECT_TRUE(apply_message_edit(message, 10, "b"));
  // The second call passes the time check, as 10 is not newer than 10, but finds the same text and
  // an edit time already set.
  EXPECT_FALSE(apply_message_edit(message, 10, "b"));
  EXPECT_EQ(message.edited_ts, 10u);
}

TEST(MessageRecord, ARedactionKeepsOnlyTheMark) {
  MessageRecord message{
      .id = "$e", .text = "a", .file = records::FileMeta{"a.txt", 1, "text/plain", "file"}, .edited_ts = 3};
  redact_message(message);
  // The id and the edit time survive the redaction.
  EXPECT_EQ(message, (MessageRecord{.id = "$e", .edited_ts = 3, .deleted = true}));
}

}  // namespace
}  // namespace brelk::state
