/*
 * Tests the pure rule change with a table, then whole edits against a test homeserver. The
 * fixture's tests run an edit to its end and compare three places: the document stored in the
 * account data, the rules in the application state, and the counts of badge updates and publishes.
 * The last test checks that failed edits leave the state and the page alone.
 */
#include "core/notify/room_rules.h"

#include <gtest/gtest.h>

#include "core/state/test_session_host.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::notify {
namespace {

using records::kMutedForever;
using records::Level;
using records::Rule;

TEST(ChangedRule, EachMemberChangesOnlyWhatItNames) {
  const std::uint64_t now = 1'000'000;
  struct Case {
    const char* name;
    RuleChange change;
    Rule expected;
  };
  // The mute time 5 lies far before now, yet it must survive each change that does not name the
  // mute: old times are not tidied away.
  const Rule start{.level = Level::mentions, .suppress_everyone = true, .muted_until = 5};
  // Half an hour is 30 * 60'000 = 1'800'000 ms. INT64_MAX minutes is far above the limit of about
  // 3.07e14 minutes, so it must give for ever and not a wrapped sum.
  const Case cases[] = {
      {"nothing", {}, start},
      {"level", {.level = Level::nothing}, {Level::nothing, true, 5}},
      {"unmute", {.mute_minutes = 0}, {Level::mentions, true, 0}},
      {"for ever", {.mute_minutes = -1}, {Level::mentions, true, kMutedForever}},
      {"half an hour", {.mute_minutes = 30}, {Level::mentions, true, now + 1'800'000}},
      {"beyond any date", {.mute_minutes = INT64_MAX}, {Level::mentions, true, kMutedForever}},
      {"everyone", {.suppress_everyone = false}, {Level::mentions, false, 5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(changed_rule(start, c.change, now), c.expected) << c.name;
  }
}

// Members are built in order of declaration: the accounts need the server, and the rules come last
// because they refer to the host and the clock. The one host serves as both shell and publisher,
// so it counts badges as well as publishes.
class RoomRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { brelk_->try_lock().value()->client = alice_; }

  std::map<std::string, Rule> state_rules() { return brelk_->try_lock().value()->notify_rules.rules(); }
  // Gives a null value after recording a failure when nothing is stored, so a test goes on without
  // dereferencing an empty result.
  nlohmann::json stored_document() {
    auto stored = accounts_.run(alice_->account_data(std::string(kRulesType)));
    EXPECT_TRUE(stored && *stored);
    return stored && *stored ? **stored : nlohmann::json();
  }

  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  std::shared_ptr<matrix::Client> alice_ = accounts_.signed_in("alice");
  rt::VirtualClock clock_;
  state::testing::CountingNeighbours host_;
  state::Brelk brelk_ = state::make_brelk();
  RoomRules rules_{brelk_, host_, host_, clock_};
};

TEST_F(RoomRulesTest, AnEditReachesTheAccountDataThenTheStateAndThePage) {
  auto rule = accounts_.run(rules_.set("!b:localhost", {.level = Level::mentions, .mute_minutes = -1}));
  ASSERT_TRUE(rule) << rule.error().chain_text();
  EXPECT_EQ(*rule, (Rule{.level = Level::mentions, .muted_until = kMutedForever}));
  ASSERT_TRUE(accounts_.run(rules_.set("!a:localhost", {.suppress_everyone = true})));

  // The map orders rooms by id, so !a comes first although it was edited second. Members at their
  // default value are left out, and for ever is written as the largest unsigned 64-bit number.
  EXPECT_EQ(stored_document().dump(),
            R"({"rooms":{"!a:localhost":{"suppressEveryone":true},)"
            R"("!b:localhost":{"level":"mentions","mutedUntil":18446744073709551615}}})");
  EXPECT_EQ(state_rules().size(), 2u);
  // Two edits make two of each: one badge update and one publish per stored edit.
  EXPECT_EQ(host_.badges, 2);
  EXPECT_EQ(host_.publishes, 2);
}

TEST_F(RoomRulesTest, EmptyRulesAreDroppedAndResetClearsOneRoomOrAll) {
  ASSERT_TRUE(accounts_.run(rules_.set("!a:localhost", {.level = Level::nothing})));
  ASSERT_TRUE(accounts_.run(rules_.set("!b:localhost", {.mute_minutes = 10})));
  ASSERT_TRUE(accounts_.run(rules_.set("!c:localhost", {.suppress_everyone = true})));

  // Switching off the only member that was set makes the rule equal to a default one, so the room
  // must vanish from the document.
  ASSERT_TRUE(accounts_.run(rules_.set("!c:localhost", {.suppress_everyone = false})));
  EXPECT_FALSE(stored_document()["rooms"].contains("!c:localhost"));

  ASSERT_TRUE(accounts_.run(rules_.reset("!a:localhost")));
  EXPECT_EQ(stored_document()["rooms"].size(), 1u);
  EXPECT_EQ(state_rules().count("!b:localhost"), 1u);

  ASSERT_TRUE(accounts_.run(rules_.reset(std::nullopt)));
  // A full reset writes an empty rooms object; the account data itself is still there.
  EXPECT_EQ(stored_document().dump(), R"({"rooms":{}})");
  EXPECT_TRUE(state_rules().empty());
}

TEST_F(RoomRulesTest, NothingChangesWithoutASignedInClientOrWhenTheServerRefuses) {
  // Without a client the edit stops while reading the rules, before any request.
  brelk_->try_lock().value()->client.reset();
  auto refused = accounts_.run(rules_.set("!a:localhost", {.level = Level::nothing}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "notification rules: not signed in");

  auto stranger = std::make_shared<matrix::Client>(
      std::make_shared<http::Client>(accounts_.pool().get_executor()), server_.base_url());
  // This client is present, so the edit passes the sign-in check and fails only at the server,
  // which does not know the token. The state must not run ahead of that write.
  stranger->restore(matrix::Session{"@alice:localhost", "DEV", "not-a-token"});
  brelk_->try_lock().value()->client = stranger;
  auto failed = accounts_.run(rules_.set("!a:localhost", {.level = Level::nothing}));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(state_rules().empty());
  // Covers both failed edits, as the count is never reset.
  EXPECT_EQ(host_.publishes, 0);
}

}  // namespace
}  // namespace brelk::notify
