/*
 * Checks the JSON a notice becomes on its way to the page, and the TypeScript type derived from
 * the same declarations. A sink records what emit_notice hands to an outlet, as pairs of event
 * name and JSON value. Other cases write the notice directly, both as text and as a value, because
 * the two order keys differently: text puts code before args, while a JSON value sorts args first.
 */
#include "base/records/notice.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/records/typescript.h"

namespace brelk::records {
namespace {

using nlohmann::json;

struct Sink {
  std::vector<std::pair<std::string, json>> emitted;
  void emit(std::string_view name, const json& payload) { emitted.emplace_back(name, payload); }
};

TEST(Notices, CodeAndArgumentsAsThePageReadsThem) {
  Sink sink;
  emit_notice<NoticeCode::back_online>(sink, {});
  emit_notice<NoticeCode::sfu_fallback>(sink, {.from = "wss://a", .to = "wss://b"});
  // A notice built beforehand goes through the overload that takes a finished Notice, so
  // emit_notice needs no code here.
  emit_notice(sink, notice<NoticeCode::voice_elsewhere>({}));
  ASSERT_EQ(sink.emitted.size(), 3u);
  EXPECT_EQ(sink.emitted[0].first, "brelk://notice");
  EXPECT_EQ(sink.emitted[0].second.dump(), R"({"args":{},"code":"back_online"})");
  EXPECT_EQ(sink.emitted[1].second,
            (json{{"code", "sfu_fallback"}, {"args", {{"from", "wss://a"}, {"to", "wss://b"}}}}));
  // The room is declared optional without omit_when_default, so an absent one is sent as null.
  EXPECT_EQ(sink.emitted[2].second.dump(), R"({"args":{"room":null},"code":"voice_elsewhere"})");
}

// Arguments a code sends only sometimes are left out rather than sent as null.
TEST(Notices, OptionalArgumentsAreLeftOutWhenAbsent) {
  const std::pair<Notice, std::string> cases[] = {
      {notice<NoticeCode::server_muted>({}), R"({"code":"server_muted","args":{}})"},
      {notice<NoticeCode::server_muted>({.by = "moderator"}),
       R"({"code":"server_muted","args":{"by":"moderator"}})"},
      {notice<NoticeCode::voice_ended>({.reason = "network"}),
       R"({"code":"voice_ended","args":{"reason":"network"}})"},
      {notice<NoticeCode::voice_ended>({.reason = "kicked", .by = "Ann"}),
       R"({"code":"voice_ended","args":{"reason":"kicked","by":"Ann"}})"},
      {notice<NoticeCode::call_ring>({.room = "!r", .who = "Bob"}),
       R"({"code":"call_ring","args":{"room":"!r","who":"Bob","group":null,"video":false}})"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(write_text(value), text);
    // Compared as JSON values, so key order does not count here, unlike in the text comparison
    // above.
    EXPECT_EQ(to_value(value), json::parse(text));
  }
}

TEST(Notices, ThePageTypeNamesEveryCodeWithItsArguments) {
  TsModule types;
  EXPECT_EQ(types.type<Notice>(), "Notice");
  const std::string text = types.text();
  // The closing quote in the searched text keeps call_declined from being satisfied by the entry
  // of call_declined_one.
  for (std::string_view code : EnumNames<NoticeCode>::names) {
    EXPECT_NE(text.find("  | { code: '" + std::string(code) + "'; args: "), std::string::npos) << code;
  }
  EXPECT_NE(text.find("| { code: 'route'; args: RouteNoticeArgs }"), std::string::npos);
  EXPECT_NE(text.find("export type NoticeCode = 'back_online' | "), std::string::npos);
  EXPECT_TRUE(types.conflicts().empty());
}

}  // namespace
}  // namespace brelk::records
