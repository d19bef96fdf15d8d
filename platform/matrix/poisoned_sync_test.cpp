/*
 * Runs real syncs against a test homeserver whose answer is altered on the way, and checks what
 * reaches the handlers and which sync token is stored. In each test bob sends three messages, a
 * rewrite spoils the next `/sync` answer, and alice syncs. Damage inside one event must cost at
 * most that event while the token moves on; a token that cannot be taken must leave both the
 * handlers and the stored token untouched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "platform/matrix/sync.h"
#include "platform/matrix/sync_context.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::matrix {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Changes the first occurrence only. When `from` is absent the text comes back as it was, so a
// rewrite that misses its mark spoils nothing and shows up in the expected bodies.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  if (auto at = text.find(from); at != std::string::npos) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Alice reads bob's messages in a shared room while the server spoils one of its sync answers.
class PoisonedSyncTest : public ::testing::Test {
 protected:
  // The first sync runs before the handler is added, so `bodies_` starts out with nothing from the
  // room's setup.
  void SetUp() override {
    alice_ = accounts_.signed_in("alice");
    bob_ = accounts_.signed_in("bob");
    auto room = accounts_.run(alice_->create_room(json{{"invite", {"@bob:localhost"}}}));
    ASSERT_TRUE(room) << room.error().chain_text();
    room_ = *room;
    ASSERT_TRUE(accounts_.run(bob_->join(room_)));
    ASSERT_TRUE(sync());
    alice_->sync_context()->add_handler(EventKind::timeline, "m.room.message",
                                        [this](const json& event, const EventContext&) {
                                          std::lock_guard lock(mutex_);
                                          // The body is kept as JSON text, quotes included. That
                                          // lets a body that is not a string be recorded too, and
                                          // shows control characters as escapes.
                                          bodies_.push_back(event.at("content").at("body").dump());
                                        });
  }

  void say(const std::string& text) {
    auto sent =
        accounts_.run(bob_->send_event(room_, "m.room.message", json{{"msgtype", "m.text"}, {"body", text}}));
    ASSERT_TRUE(sent) << sent.error().chain_text();
  }
  void say_three() {
    say("before");
    say("POISON");
    say("after");
  }
  void spoil_next_sync(std::function<std::string(std::string)> rewrite) {
    server_.add_fault(
        {.kind = homeserver::Fault::Kind::rewrite, .path_contains = "/sync", .rewrite = rewrite});
  }
  // A timeout of zero makes the server answer at once instead of holding the request until
  // something new arrives.
  Result<std::string> sync() {
    return accounts_.run(alice_->sync_context()->sync_once(*alice_, {.timeout = milliseconds(0)}));
  }
  std::optional<std::string> stored_token() { return alice_->sync_context()->stores().since_token().value(); }
  std::vector<std::string> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }

  // Declared before the accounts that refer to it, so it is destroyed after them.
  homeserver::Server server_;
  testing::TestAccounts accounts_{server_};
  std::shared_ptr<Client> alice_;
  std::shared_ptr<Client> bob_;
  std::string room_;
  std::mutex mutex_;
  std::vector<std::string> bodies_;
};

TEST_F(PoisonedSyncTest, AnEventWithInvalidUtf8ArrivesWithReplacementCharacters) {
  say_three();
  // Neither 0xFF nor 0xFE can occur in UTF-8. Each becomes its own U+FFFD, the bytes EF BF BD,
  // hence two of them in the expected text.
  spoil_next_sync(
      [](std::string body) { return replaced(std::move(body), "\"POISON\"", "\"PO\xff\xfeSON\""); });
  auto token = sync();
  ASSERT_TRUE(token) << token.error().chain_text();
  EXPECT_THAT(bodies(), ElementsAre("\"before\"", "\"PO\xEF\xBF\xBD\xEF\xBF\xBDSON\"", "\"after\""));
  EXPECT_EQ(stored_token(), *token);
  // The answer was taken: the next one does not bring the events again.
  ASSERT_TRUE(sync());
  EXPECT_EQ(bodies().size(), 3u);
}

TEST_F(PoisonedSyncTest, AnEventWithALoneSurrogateOrARawControlCharacterIsReadMended) {
  say_three();
  spoil_next_sync([](std::string body) {
    return replaced(replaced(std::move(body), "\"POISON\"", "\"PO\\ud800SON\""), "\"after\"",
                    "\"af\x01ter\"");
  });
  auto token = sync();
  ASSERT_TRUE(token) << token.error().chain_text();
  EXPECT_THAT(bodies(), ElementsAre("\"before\"", "\"PO\xEF\xBF\xBDSON\"", "\"af\\u0001ter\""));
  EXPECT_EQ(stored_token(), *token);
}

TEST_F(PoisonedSyncTest, AnEventOfDeepContentIsSkippedAndTheRestOfTheAnswerKept) {
  say_three();
  // 100,000 nested arrays take the place of the body string. The brackets balance, so the depth is
  // what is wrong with the event, not its syntax.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  spoil_next_sync([&deep](std::string body) { return replaced(std::move(body), "\"POISON\"", deep); });
  auto token = sync();
  ASSERT_TRUE(token) << token.error().chain_text();
  EXPECT_THAT(bodies(), ElementsAre("\"before\"", "\"after\""));
  EXPECT_EQ(stored_token(), *token);
}

TEST_F(PoisonedSyncTest, AHugeSyncTokenIsRefusedAndTheStoredOneKept) {
  const auto before = stored_token();
  say_three();
  spoil_next_sync([](std::string body) {
    // The token differs from run to run, so it is read from the answer first; its quoted text is
    // then swapped for 1 << 20 = 1048576 letters, the length the error must name.
    const json answer = json::parse(body);
    return replaced(std::move(body), "\"" + answer.at("next_batch").get<std::string>() + "\"",
                    "\"" + std::string(1 << 20, 'x') + "\"");
  });
  auto refused = sync();
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().chain_text(), HasSubstr("next_batch is 1048576 bytes long"));
  EXPECT_EQ(stored_token(), before);
  EXPECT_TRUE(bodies().empty());

  // The next answer from the kept token brings the messages.
  auto token = sync();
  ASSERT_TRUE(token) << token.error().chain_text();
  EXPECT_THAT(bodies(), ElementsAre("\"before\"", "\"POISON\"", "\"after\""));
}

}  // namespace
}  // namespace brelk::matrix
