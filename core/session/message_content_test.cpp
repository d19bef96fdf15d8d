/*
 * Checks the message readers on JSON built by hand, with no client or server involved. Some tests
 * call one reader directly; others wrap the content with `event_with` and go through
 * `timeline_event_to_message`, which also covers how the readers' results are put together. The
 * larger tests walk a table of cases and print the failing row's label or JSON.
 */
#include "core/session/message_content.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brelk::session {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// Wraps content in a complete room message event. The id "$e" and the time 42 are fixed, so a test
// can tell the event's own values from those inside the content.
json event_with(json content) {
  return {{"type", "m.room.message"},
          {"event_id", "$e"},
          {"sender", "@ann:l"},
          {"origin_server_ts", 42},
          {"content", std::move(content)}};
}

TEST(MessageContent, MentionsKeepTheFirstFiveHundredStrings) {
  json ids = json::array();
  // The number must be dropped without taking a place: the first mention kept is "@u0:l", and the
  // 600 strings are cut to 500.
  ids.push_back(7);
  for (int i = 0; i < 600; ++i) {
    ids.push_back("@u" + std::to_string(i) + ":l");
  }
  auto mentions = json_get_mentions({{"m.mentions", {{"user_ids", ids}}}});
  ASSERT_EQ(mentions.size(), 500u);
  EXPECT_EQ(mentions.front(), "@u0:l");
  // A string where an object belongs reads as no mentions.
  EXPECT_TRUE(json_get_mentions({{"m.mentions", "x"}}).empty());
}

// Each refused input breaks a single condition: too few answers, a question that is not a string,
// another relation type, a sender without the leading "@".
TEST(MessageContent, PollsThreadsAndForwardsNeedTheirShape) {
  EXPECT_TRUE(json_get_poll({{"org.zorv.poll", {{"q", "?"}, {"a", {"x", "y"}}}}}));
  EXPECT_FALSE(json_get_poll({{"org.zorv.poll", {{"q", "?"}, {"a", {"x"}}}}}));
  EXPECT_FALSE(json_get_poll({{"org.zorv.poll", {{"q", 1}, {"a", {"x", "y"}}}}}));
  EXPECT_EQ(json_get_relates_to({{"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", "$root"}}}}),
            "$root");
  EXPECT_FALSE(
      json_get_relates_to({{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$root"}}}}));
  EXPECT_EQ(read_forwarded_info({{"org.zorv.forwarded", {{"sender", "@bob:l"}}}}), "@bob:l");
  EXPECT_FALSE(read_forwarded_info({{"org.zorv.forwarded", {{"sender", "bob"}}}}));
}

TEST(MessageContent, ReplyFallbackLinesAreStripped) {
  // Both quoted lines and the one blank line after them go.
  EXPECT_EQ(strip_reply_fallback("> <@a:l> hi\n> more\n\nanswer"), "answer");
  // A quote further down is part of the message, because the body does not open with one.
  EXPECT_EQ(strip_reply_fallback("no quote\n> later"), "no quote\n> later");
  EXPECT_EQ(strip_reply_fallback(">not a quote"), ">not a quote");
  // Only a fallback that quotes its sender is taken off; line ends may be CR LF.
  EXPECT_EQ(strip_reply_fallback("> quoted\n\nanswer"), "> quoted\n\nanswer");
  // The second quoted line has no space after ">" and still counts; the CR LF between the kept
  // lines comes out as a plain newline.
  EXPECT_EQ(strip_reply_fallback("> <@a:l> hi\r\n>more\r\n\r\nanswer\r\nline two"), "answer\nline two");
  // With no blank line after the quote, the answer's first line must survive.
  EXPECT_EQ(strip_reply_fallback("> <@a:l> hi\nright after"), "right after");
  EXPECT_EQ(strip_reply_fallback("> <@a:l> only a quote"), "");
}

TEST(MessageContent, AnEditBecomesOnlyAnEditedEvent) {
  // The outer body "* new" and the new content's "new" differ on purpose, so the text check below
  // shows which of them was read.
  auto edit = timeline_event_to_message(
      "!r:l",
      event_with({{"msgtype", "m.text"},
                  {"body", "* new"},
                  {"m.new_content", {{"msgtype", "m.text"}, {"body", "new"}}},
                  {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$old"}}}}),
      false);
  ASSERT_TRUE(edit);
  // The pointer refers into the variant held by `edit` and is valid only while `edit` lives.
  auto* edited = std::get_if<state::MessageEditedEvent>(&*edit);
  ASSERT_TRUE(edited);
  // The id is that of the message being replaced, not the edit's own "$e".
  EXPECT_EQ(edited->event_id, "$old");
  EXPECT_EQ(edited->text, "new");
  EXPECT_EQ(edited->ts, 42u);
}

TEST(MessageContent, AMessageCarriesItsRelationsAttachmentAndTransaction) {
  // There is no "filename", so the body has to name the file, and no "rel_type", so the relation
  // is a plain reply.
  json event = event_with({{"msgtype", "m.image"},
                           {"body", "cat.png"},
                           {"info", {{"mimetype", "image/png"}, {"size", 2048}, {"w", 10}, {"h", 20}}},
                           {"m.relates_to", {{"m.in_reply_to", {{"event_id", "$q"}}}}}});
  // The transaction id sits in "unsigned" beside the content, not inside it.
  event["unsigned"] = {{"transaction_id", "brelk1"}};
  auto converted = timeline_event_to_message("!r:l", event, true);
  ASSERT_TRUE(converted);
  const auto& message = std::get<state::MessageEvent>(*converted);
  EXPECT_EQ(message.reply_to, "$q");
  EXPECT_EQ(message.transaction_id, "brelk1");
  EXPECT_TRUE(message.encrypted);
  ASSERT_TRUE(message.file);
  EXPECT_EQ(message.file->name, "cat.png");
  EXPECT_EQ(message.file->size, 2048u);
  EXPECT_EQ(message.file->kind, "image");
  // Comparing the whole object also proves that no other detail, such as a duration or a voice
  // mark, was added.
  EXPECT_EQ(message.file->extra, (json{{"w", 10}, {"h", 20}}));
  // Content that is not an object still gives a message, with nothing read from it.
  auto bare = timeline_event_to_message("!r:l", json{{"type", "m.room.message"}, {"content", 5}}, false);
  ASSERT_TRUE(bare);
  // With no message type and no body to read, the description is the empty body.
  EXPECT_EQ(std::get<state::MessageEvent>(*bare).text, "");
  // Any other event type gives nothing at all.
  EXPECT_FALSE(timeline_event_to_message("!r:l", json{{"type", "m.reaction"}}, false));
}

TEST(MessageContent, MediaDetailsReadOnlyWhatTheirKindOfMessageCarries) {
  // An empty object is mark enough, since the reader only asks that the member is not null.
  const json voice_mark = json::object();
  // 250 points go past the limit of 200, and the first four are each odd in their own way: too
  // large, negative, fractional, text. Their order must match the start of `first_200`.
  json long_wave = json::array();
  for (int i = 0; i < 250; ++i) {
    long_wave.push_back(i == 0   ? json(2048)
                        : i == 1 ? json(-5)
                        : i == 2 ? json(12.5)
                        : i == 3 ? json("7")
                                 : json(3));
  }
  json first_200 = {1024, 0, 0, 0};  // capped; negative, fractional and text points count as 0
  // Four special points and 196 threes make the 200 that are kept; the last 50 of `long_wave` must
  // be gone.
  while (first_200.size() < 200)
    first_200.push_back(3);
  const std::string album32(32, 'a');
  // Each of these letters takes two bytes in UTF-8, so 16 of them reach exactly the 32-byte limit
  // for album ids, which shows that bytes are counted and not letters.
  std::string cyrillic16;
  for (int i = 0; i < 16; ++i)
    cyrillic16 += "ж";
  // `details` is the complete expected result; null means that nothing applied.
  struct Case {
    const char* what;
    json content;
    json details;
  };
  // Many rows come in pairs that differ in one point, such as 32 and 33 bytes, a mark on the right
  // and on the wrong message type, or true and "true". The fractional width row shows that one bad
  // member does not take its neighbour along: "w" is lost and "h" stays, even at 0.
  const std::vector<Case> cases = {
      {"not an object", json("x"), nullptr},
      {"text", {{"msgtype", "m.text"}, {"body", "hi"}}, nullptr},
      {"picture size",
       {{"msgtype", "m.image"}, {"info", {{"w", 1920}, {"h", 1080}}}},
       {{"w", 1920}, {"h", 1080}}},
      {"fractional width", {{"msgtype", "m.image"}, {"info", {{"w", 1920.0}, {"h", 0}}}}, {{"h", 0}}},
      {"no playing time", {{"msgtype", "m.file"}, {"info", {{"duration", 0}}}}, nullptr},
      {"audio block first, even at 0",
       {{"msgtype", "m.audio"},
        {"org.matrix.msc1767.audio", {{"duration", 0}}},
        {"info", {{"duration", 4000}}}},
       nullptr},
      {"info time", {{"msgtype", "m.audio"}, {"info", {{"duration", 4000}}}}, {{"duration", 4000}}},
      {"voice waveform",
       {{"msgtype", "m.audio"},
        {"org.matrix.msc3245.voice", voice_mark},
        {"org.matrix.msc1767.audio", {{"waveform", long_wave}}}},
       {{"voice", true}, {"waveform", first_200}}},
      {"second voice mark",
       {{"msgtype", "m.audio"},
        {"org.matrix.msc3245.voice", nullptr},
        {"org.matrix.msc3245.voice.v2", voice_mark}},
       {{"voice", true}}},
      {"waveform without a voice mark",
       {{"msgtype", "m.audio"}, {"org.matrix.msc1767.audio", {{"waveform", {1}}}}},
       nullptr},
      {"voice mark on a file", {{"msgtype", "m.file"}, {"org.matrix.msc3245.voice", voice_mark}}, nullptr},
      {"video note, even false",
       {{"msgtype", "m.video"}, {"org.zorv.brelk.video_note", false}},
       {{"note", true}}},
      {"video note on a picture",
       {{"msgtype", "m.image"}, {"org.zorv.brelk.video_note", voice_mark}},
       nullptr},
      {"sticker as text", {{"msgtype", "m.image"}, {"org.zorv.brelk.sticker", "true"}}, nullptr},
      {"sticker", {{"msgtype", "m.image"}, {"org.zorv.brelk.sticker", true}}, {{"sticker", true}}},
      {"sticker mark on a video", {{"msgtype", "m.video"}, {"org.zorv.brelk.sticker", true}}, nullptr},
      {"album of 32 bytes",
       {{"msgtype", "m.image"}, {"org.zorv.brelk.album", album32}},
       {{"album", album32}}},
      {"album of 33 bytes", {{"msgtype", "m.image"}, {"org.zorv.brelk.album", album32 + "a"}}, nullptr},
      {"16 Cyrillic letters",
       {{"msgtype", "m.file"}, {"org.zorv.brelk.album", cyrillic16}},
       {{"album", cyrillic16}}},
      {"17 Cyrillic letters", {{"msgtype", "m.file"}, {"org.zorv.brelk.album", cyrillic16 + "ж"}}, nullptr},
      {"empty album", {{"msgtype", "m.image"}, {"org.zorv.brelk.album", ""}}, {{"album", ""}}},
  };
  for (const auto& c : cases) {
    // The label names the failing row, and the loop goes on to the next one.
    EXPECT_EQ(message_content_json(c.content), c.details) << c.what;
  }
}

TEST(MessageContent, WhatEachKindOfMessageShows) {
  // An empty `file_name` means that no attachment may be found.
  struct Case {
    json content;
    std::string text;
    std::optional<std::string> file_name;
  };
  // The three picture rows cover the caption rule: the body is shown only when a "filename" exists
  // and differs from it. In the bracketed rows the body is not shown.
  const Case cases[] = {
      {{{"msgtype", "m.notice"}, {"body", "n"}}, "n", std::nullopt},
      {{{"msgtype", "m.emote"}, {"body", "waves"}}, "* waves", std::nullopt},
      {{{"msgtype", "m.location"}, {"body", "here"}}, "[m.location]", std::nullopt},
      {{{"msgtype", "org.zorv.custom"}, {"body", "x"}}, "[org.zorv.custom]", std::nullopt},
      {{{"msgtype", "m.image"}, {"body", "a.png"}, {"filename", "a.png"}}, "", "a.png"},
      {{{"msgtype", "m.image"}, {"body", "a.png"}}, "", "a.png"},
      {{{"msgtype", "m.image"}, {"body", "look"}, {"filename", "a.png"}}, "look", "a.png"},
  };
  for (const auto& c : cases) {
    auto described = describe_message_content(c.content);
    EXPECT_EQ(described.text, c.text) << c.content;
    // Compares the name and the presence of a file in one step, without reading through an empty
    // optional.
    EXPECT_EQ(described.file ? std::optional(described.file->name) : std::nullopt, c.file_name) << c.content;
  }
  // The kind follows the message type and not the MIME type: a PNG sent as "m.file" stays "file".
  auto file = attachment_of({{"msgtype", "m.file"}, {"body", "f"}, {"info", {{"mimetype", "image/png"}}}});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, "file");
  EXPECT_EQ(file->mime, "image/png");
  EXPECT_EQ(attachment_of({{"msgtype", "m.file"}, {"body", "f"}})->mime, "application/octet-stream");
}

TEST(MessageContent, AReplyInAThreadKeepsItsTargetUnlessItOnlyFallsBack) {
  // The thread and the reply target are expected separately, because a message can have either,
  // both or neither.
  struct Case {
    json relation;
    std::optional<std::string> thread;
    std::optional<std::string> reply_to;
  };
  const json in_reply_to = {{"event_id", "$q"}};
  // In the falling-back row "m.in_reply_to" names the root itself, and only the flag keeps it from
  // being a reply. The last row has a target too, but its relation type rules out both answers.
  const std::vector<Case> cases = {
      {{{"m.in_reply_to", in_reply_to}}, std::nullopt, "$q"},
      // What other clients send: no falling-back flag on a real answer inside a thread.
      {{{"rel_type", "m.thread"}, {"event_id", "$root"}, {"m.in_reply_to", in_reply_to}}, "$root", "$q"},
      // What this program sends for an answer in a thread and for a plain thread message.
      {{{"rel_type", "m.thread"},
        {"event_id", "$root"},
        {"is_falling_back", false},
        {"m.in_reply_to", in_reply_to}},
       "$root",
       "$q"},
      {{{"rel_type", "m.thread"},
        {"event_id", "$root"},
        {"is_falling_back", true},
        {"m.in_reply_to", {{"event_id", "$root"}}}},
       "$root",
       std::nullopt},
      {{{"rel_type", "m.reference"}, {"event_id", "$x"}, {"m.in_reply_to", in_reply_to}},
       std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const json content = {{"msgtype", "m.text"}, {"body", "in thread"}, {"m.relates_to", c.relation}};
    // The reader is checked on its own first and then through the whole event, so a failure in
    // only the second part points at how the message is filled in.
    EXPECT_EQ(reply_target_of(content), c.reply_to) << c.relation;
    auto converted = timeline_event_to_message("!r:l", event_with(content), false);
    ASSERT_TRUE(converted);
    const auto& message = std::get<state::MessageEvent>(*converted);
    EXPECT_EQ(message.thread, c.thread) << c.relation;
    EXPECT_EQ(message.reply_to, c.reply_to) << c.relation;
  }
}

TEST(MessageContent, ContentWithoutAMessageTypeShowsItsBody) {
  // The quoted lines are stripped even though the type is missing.
  auto converted =
      timeline_event_to_message("!r:l", event_with({{"body", "> <@a:l> q\n\nplain words"}}), false);
  ASSERT_TRUE(converted);
  EXPECT_EQ(std::get<state::MessageEvent>(*converted).text, "plain words");
  EXPECT_EQ(describe_message_content({{"body", "x"}}).text, "x");
  // The same body with a type that has no text form is replaced by the bracketed type.
  EXPECT_EQ(describe_message_content({{"msgtype", "m.location"}, {"body", "x"}}).text, "[m.location]");
}

TEST(MessageContent, AnEditIsReadFromItsNewContent) {
  // The outer body already carries extra stars. Read from there, the text would be "* * * waves";
  // read from the new content, it gets a single "* " from the emote rule.
  auto edit = timeline_event_to_message(
      "!r:l",
      event_with({{"msgtype", "m.emote"},
                  {"body", "* * waves"},
                  {"m.new_content", {{"msgtype", "m.emote"}, {"body", "waves"}}},
                  {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$x"}}}}),
      false);
  ASSERT_TRUE(edit);
  EXPECT_EQ(std::get<state::MessageEditedEvent>(*edit).text, "* waves");
}

}  // namespace
}  // namespace brelk::session
