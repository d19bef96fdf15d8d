/*
 * Runs the edit and delete commands as alice and reads the outcome back as bob, so the checks see
 * what the server really stored. Failures are checked by their text, and by the length of the
 * request log where no request may go out.
 */
#include "core/chat/message_changes.h"

#include "base/error/coded.h"
#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

using homeserver::Fault;

class MessageChangesTest : public testing::ChatWorld {
 protected:
  std::string say(const std::string& body) {
    auto id = run(alice_->send_event(room_, "m.room.message", json{{"msgtype", "m.text"}, {"body", body}}));
    EXPECT_TRUE(id) << id.error().chain_text();
    return *id;
  }

  // The newest event of the room as bob sees it.
  json newest() {
    // Reading backwards from the live end with a limit of one gives the latest event, here the
    // edit or redaction just sent.
    auto page = run(bob_->messages(room_, std::nullopt, "b", 1));
    EXPECT_TRUE(page);
    return (*page)["chunk"][0];
  }
};

TEST_F(MessageChangesTest, EditSendsAReplacementWithAFormattedBodyForMarkdown) {
  auto id = say("frist");
  ASSERT_TRUE(run(brelk_edit(env_, room_, id, "first")));
  auto edit = newest();
  EXPECT_EQ(edit["content"]["m.relates_to"], json({{"rel_type", "m.replace"}, {"event_id", id}}));
  EXPECT_EQ(edit["content"]["m.new_content"], json({{"msgtype", "m.text"}, {"body", "first"}}));

  // The first edit ran without HTML; from here on the renderer answers for texts with an asterisk,
  // so the same command takes its formatted path.
  neighbours_->markdown = [](const std::string& text) -> std::optional<std::string> {
    return text.find('*') != std::string::npos ? std::optional<std::string>("<em>bold</em>") : std::nullopt;
  };
  ASSERT_TRUE(run(brelk_edit(env_, room_, id, "*bold*")));
  auto formatted = newest()["content"]["m.new_content"];
  EXPECT_EQ(formatted["body"], "*bold*");
  EXPECT_EQ(formatted["format"], "org.matrix.custom.html");
  EXPECT_EQ(formatted["formatted_body"], "<em>bold</em>");
}

TEST_F(MessageChangesTest, DeleteRedactsTheMessage) {
  auto id = say("oops");
  ASSERT_TRUE(run(brelk_delete(env_, room_, id)));
  auto redaction = newest();
  EXPECT_EQ(redaction["type"], "m.room.redaction");
  EXPECT_EQ(redaction["redacts"], id);
}

TEST_F(MessageChangesTest, FailuresBeforeAnyRequest) {
  auto id = say("x");
  // Taken after the message was sent, so any request made by the refused commands below would show
  // up as a difference.
  const auto requests = server_.request_log().size();
  // The room is valid, so it is the event id without its "$" that is refused.
  EXPECT_EQ(run(brelk_delete(env_, room_, "brelk18bcfe5680000000000000001")).error().message(),
            "leading sigil is incorrect or missing");
  EXPECT_EQ(run(brelk_edit(env_, "no-room", id, "t")).error().message(),
            "leading sigil is incorrect or missing");
  // This id is well formed and passes the parser; the directory lookup is what stops it.
  EXPECT_EQ(run(brelk_edit(env_, "!unknown:localhost", id, "t")).error().message(),
            "unknown room !unknown:localhost");
  EXPECT_EQ(server_.request_log().size(), requests);

  with_state([](state::AppState& state) {
    state.client.reset();
    return 0;
  });
  // The ids are valid in both calls, leaving the missing client as the cause.
  EXPECT_EQ(run(brelk_edit(env_, room_, id, "t")).error().message(), "not logged in");
  EXPECT_EQ(run(brelk_delete(env_, room_, id)).error().message(), "not logged in");
}

TEST_F(MessageChangesTest, ARateLimitedEditNamesItsWait) {
  auto id = say("x");
  server_.add_fault(
      Fault{.kind = Fault::Kind::rate_limit, .path_contains = "/send/", .retry_after_ms = 1500});
  auto limited = run(brelk_edit(env_, room_, id, "y"));
  ASSERT_FALSE(limited);
  // The server's wait has to survive the added "edit" context, so that the UI can still read it
  // from the text.
  EXPECT_EQ(ui_error_text(limited.error()),
            "edit: [429 / M_LIMIT_EXCEEDED] Too Many Requests retry_after_ms=1500");
}

}  // namespace
}  // namespace brelk::chat
