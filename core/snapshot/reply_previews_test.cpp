// The one-line quote of the message a reply answers.
#include <gtest/gtest.h>

#include "core/snapshot/message_views.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

// The quote the reply "$r" shows of `answered`, as the page receives it.
json quote_of(state::MessageRecord answered) {
  state::AppState state;
  answered.id = "$a";
  answered.author = "@ann:x";
  // The answered message stands first and the reply second, so the reply's view is the one at
  // index 1. The helper sets the id and author itself, and a case gives only what its text depends
  // on.
  state.messages["!r:x"] = {answered, {.id = "$r", .author = "@me:x", .ts = 2, .reply_to = "$a"}};
  return message_view_json(room_message_views(state, "!r:x", "@me:x").at(1))["reply"];
}

records::FileMeta file(std::string name, json extra = nullptr) {
  return records::FileMeta{std::move(name), 3, "image/png", "image", std::move(extra)};
}

TEST(ReplyPreviews, TextsByWhatTheAnsweredMessageIs) {
  const std::string long_text(300, 'x');
  std::string cyrillic;
  // Each letter takes two bytes in UTF-8, so the text has 150 characters in 300 bytes. The quote
  // keeps 140 characters, or 280 bytes; a cut at 140 bytes would leave only 70 letters.
  for (int i = 0; i < 150; ++i) {
    cyrillic += "ж";
  }
  struct Case {
    std::string name;
    state::MessageRecord answered;
    std::string text;
  };
  // The cases fix which fact wins: deletion, failed decryption and a sticker each hide the text
  // that is there, while a plain file's caption comes before its name.
  const std::vector<Case> cases = {
      {"deleted with text", {.text = "kept", .deleted = true}, "🗑"},
      {"undecryptable", {.text = "kept", .decryption = state::Decryption::failed}, "🔒"},
      {"sticker with text",
       {.text = "caption", .file = file("s.webp", {{"sticker", true}})},
       "🏷 Стикер"},
      {"file with caption", {.text = "look", .file = file("a.png")}, "look"},
      {"file without caption", {.file = file("a.png")}, "📎 a.png"},
      {"nothing", {}, ""},
      {"long text", {.text = long_text}, std::string(140, 'x')},
      {"multi-byte text", {.text = cyrillic}, cyrillic.substr(0, 140 * 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_of(c.answered), (json{{"author", "@ann:x"}, {"text", c.text}, {"id", "$a"}})) << c.name;
  }
}

TEST(ReplyPreviews, AnAnswerToAMessageNotLoadedSaysSoInBothLanguages) {
  state::AppState state;
  // The reply is the only message here, so its target is not found: the author is empty, but the
  // id still names the target.
  state.messages["!r:x"] = {{.id = "$r", .author = "@me:x", .reply_to = "$gone"}};
  EXPECT_EQ(
      message_view_json(room_message_views(state, "!r:x", "@me:x").at(0))["reply"],
      (json{{"author", ""}, {"text", {"Сообщение выше в истории", "An earlier message"}}, {"id", "$gone"}}));
}

}  // namespace
}  // namespace brelk::snapshot
