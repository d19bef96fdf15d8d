/*
 * Pins the message JSON and the edit rule without a server: the functions are pure, so inputs and
 * expected objects stand side by side. Several cases feed values of the wrong type, which must be
 * ignored and must not throw.
 */
#include "core/chat/message_view.h"

#include <gtest/gtest.h>

namespace brelk::chat {
namespace {

TEST(MessageView, TimeIsTheUtcTimeOfDay) {
  EXPECT_EQ(message_time(0), "00:00");
  // 25 hours and 5 minutes after the epoch, so the hour wraps past midnight.
  EXPECT_EQ(message_time(90'300'000), "01:05");
  // The last millisecond of a day: seconds are cut off, not rounded up to "00:00".
  EXPECT_EQ(message_time(23 * 3'600'000 + 59 * 60'000 + 59'999), "23:59");
}

TEST(MessageView, FileViewTakesTheExtrasLast) {
  records::FileMeta file{"cat.png", 2048, "image/png", "image", {{"sticker", true}, {"w", 512}}};
  auto message = base_message_json("$e", "@a:hs", "hi", 60'000, &file);
  EXPECT_EQ(message["file"], json::parse(R"({"name":"cat.png","size":"","bytes":2048,"kind":"image",
                                            "mime":"image/png","sticker":true,"w":512})"));
  // An `extra` that is no object adds nothing, which leaves the five fixed keys.
  for (const json& extra : {json(nullptr), json::array({1}), json(5)}) {
    file.extra = extra;
    EXPECT_EQ(base_message_json("$e", "@a:hs", "", 0, &file)["file"].size(), 5u) << extra;
  }
  // An `extra` key of the same name wins over the file's own value.
  file.extra = {{"name", "shown.png"}};
  EXPECT_EQ(base_message_json("$e", "@a:hs", "", 0, &file)["file"]["name"], "shown.png");
  EXPECT_FALSE(base_message_json("$e", "@a:hs", "", 0, nullptr).contains("file"));
}

TEST(MessageView, FlagsAreWrittenOnlyWhenTrue) {
  MessageRecord record;
  record.id = "$e";
  record.author = "@a:hs";
  record.text = "secret";
  record.ts = 5;
  record.utd_final = true;  // without utd: neither key
  auto plain = build_message_json(record);
  EXPECT_EQ(plain, json::parse(R"({"id":"$e","author":"@a:hs","time":"00:00","text":"secret","ts":5})"));

  record.file = records::FileMeta{"a.txt", 1, "text/plain", "file", nullptr};
  record.reply_to = "$r";
  record.thread = "$t";
  record.fwd = "@c:hs";
  record.poll = json{{"q", 1}};
  // Deleted together with the optional fields: the text must come out empty while the rest is
  // still written.
  record.deleted = true;
  record.edited = true;
  record.edited_ts = 9;
  record.utd = true;
  auto full = build_message_json(record);
  EXPECT_EQ(full["text"], "");
  EXPECT_TRUE(full.contains("file"));
  EXPECT_EQ(full["replyTo"], "$r");
  EXPECT_EQ(full["thread"], "$t");
  EXPECT_EQ(full["fwd"], "@c:hs");
  EXPECT_EQ(full["poll"], json({{"q", 1}}));
  EXPECT_EQ(full["deleted"], true);
  EXPECT_EQ(full["edited"], true);
  EXPECT_EQ(full["editedTs"], 9);
  EXPECT_EQ(full["utd"], true);
  EXPECT_EQ(full["utdFinal"], true);
}

TEST(MessageView, EditRule) {
  struct Case {
    const char* name;
    json message;
    std::uint64_t ts;
    const char* text;
    bool changed;
    json after;
  };
  const json base = {{"id", "$e"}, {"text", "old"}};
  // The times around 200 show the boundary: an edit at 100 loses to it and one at 200 applies. In
  // "same text already edited" the answer is false, yet `editedTs` moves from 100 to 150. An
  // `editedTs` of "999" or -5 does not block an edit at time 1.
  const std::vector<Case> cases = {
      {"deleted stays",
       {{"text", ""}, {"deleted", true}},
       500,
       "new",
       false,
       {{"text", ""}, {"deleted", true}}},
      {"older edit loses",
       {{"text", "b"}, {"edited", true}, {"editedTs", 200}},
       100,
       "new",
       false,
       {{"text", "b"}, {"edited", true}, {"editedTs", 200}}},
      {"same time applies",
       {{"text", "b"}, {"edited", true}, {"editedTs", 200}},
       200,
       "new",
       true,
       {{"text", "new"}, {"edited", true}, {"editedTs", 200}}},
      {"same text already edited",
       {{"text", "new"}, {"edited", true}, {"editedTs", 100}},
       150,
       "new",
       false,
       {{"text", "new"}, {"edited", true}, {"editedTs", 150}}},
      {"same text never edited",
       {{"text", "new"}},
       150,
       "new",
       true,
       {{"text", "new"}, {"edited", true}, {"editedTs", 150}}},
      {"string editedTs counts as none",
       {{"text", "x"}, {"editedTs", "999"}},
       1,
       "y",
       true,
       {{"text", "y"}, {"edited", true}, {"editedTs", 1}}},
      {"negative editedTs counts as none",
       {{"text", "x"}, {"editedTs", -5}},
       1,
       "y",
       true,
       {{"text", "y"}, {"edited", true}, {"editedTs", 1}}},
      {"non-boolean deleted counts as none",
       {{"text", "x"}, {"deleted", "yes"}},
       1,
       "y",
       true,
       {{"text", "y"}, {"deleted", "yes"}, {"edited", true}, {"editedTs", 1}}},
  };
  for (const auto& c : cases) {
    // The edit works in place, so the const case is copied first.
    json message = c.message;
    EXPECT_EQ(apply_message_edit(message, c.ts, c.text), c.changed) << c.name;
    // Compares the whole object, which also catches a key written by an edit that should have been
    // refused.
    EXPECT_EQ(message, c.after) << c.name;
  }
}

TEST(MessageView, SameEditTwiceChangesOnlyOnce) {
  json message = {{"text", "a"}};
  EXPECT_TRUE(apply_message_edit(message, 10, "b"));
  // Time 10 is not older than the stored 10, so the edit is applied again, but text and mark are
  // already there and the answer is false.
  EXPECT_FALSE(apply_message_edit(message, 10, "b"));
  EXPECT_EQ(message["editedTs"], 10);
}

}  // namespace
}  // namespace brelk::chat
