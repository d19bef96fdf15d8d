/*
 * Runs name resolving, blocking and unblocking against a test server that knows alice and bob.
 * Stored state is read back through ignored_users, and the server's request log shows whether a
 * call wrote at all.
 */
#include "core/settings/ignore_list.h"

#include <gtest/gtest.h>

#include "core/settings/settings_fixture.h"

namespace brelk::settings {
namespace {

class IgnoreListTest : public testing::SignedInAlice {
 protected:
  IgnoreListTest() {
    // Resolving asks the server for a profile, so bob has to exist. carol is left out on purpose
    // and gives "no such user".
    server_.with_world([](homeserver::World& world) {
      world.register_user("bob", "bob-pw");
      return 0;
    });
  }
  // Folds value and error into one string, so a single table can hold both outcomes.
  std::string error_of(Result<std::string> result) {
    return result ? *result : "error: " + result.error().chain_text();
  }
  std::size_t list_writes() {
    std::size_t n = 0;
    for (const auto& line : server_.request_log()) {
      n += line.find("PUT") != std::string::npos && line.find("m.ignored_user_list") != std::string::npos;
    }
    return n;
  }
};

TEST_F(IgnoreListTest, TypedNamesResolveOnTheOwnServerOrTheNamedOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"bob", "@bob:localhost"},   {"  bob \t", "@bob:localhost"},      {"@bob", "@bob:localhost"},
      {"@@bob", "@bob:localhost"}, {"bob:localhost", "@bob:localhost"}, {"b ob", "error: bad user id"},
      {"", "error: bad user id"},  {"carol", "error: no such user"},
  };
  for (const auto& [typed, expected] : cases) {
    EXPECT_EQ(error_of(run(resolve_user_id(*alice_, typed))), expected) << typed;
  }
}

TEST_F(IgnoreListTest, BlockingIsKeptOnTheServerOnceAndUnblockingWritesOnlyAChange) {
  EXPECT_EQ(error_of(run(ignore_user(*alice_, "bob"))), "@bob:localhost");
  // The same user in another spelling must land on the same key, so the list below still holds one
  // id.
  EXPECT_EQ(error_of(run(ignore_user(*alice_, "@bob"))), "@bob:localhost");
  EXPECT_EQ(run(ignored_users(*alice_)).value(), std::vector<std::string>{"@bob:localhost"});
  EXPECT_EQ(error_of(run(ignore_user(*alice_, "alice"))), "error: себя заблокировать нельзя");

  // Taken after the blocking writes, so the comparison below sees only what unblocking an unlisted
  // user does.
  const auto writes = list_writes();
  EXPECT_TRUE(run(unignore_user(*alice_, "@carol:localhost")));
  EXPECT_EQ(list_writes(), writes);
  auto bare = run(unignore_user(*alice_, "bob"));
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().message(), "bad user id");
  EXPECT_TRUE(run(unignore_user(*alice_, "@bob:localhost")));
  EXPECT_TRUE(run(ignored_users(*alice_)).value().empty());
}

}  // namespace
}  // namespace brelk::settings
