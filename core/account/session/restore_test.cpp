/*
 * Each test starts from a keyring record left by a real password sign-in, then changes one thing
 * (the homeserver, the keyring text or the store folder) and runs restore_session. The result has
 * two layers: a failed Result is an error for the user, while a successful Result holding none
 * means nothing was restored. Tests therefore check the outer result first, then the inner value,
 * then whether the keyring still holds the record. The last test replaces start_session to look at
 * what the restore hands over.
 */
#include "core/account/session/restore.h"

#include <algorithm>

#include "core/account/session/account_fixture.h"
#include "core/account/session/sign_in.h"
#include "platform/matrix/asked_sync.h"
#include "platform/matrix/sync_context.h"

namespace brelk::account {
namespace {

using nlohmann::json;

class Restore : public AccountFixture {
 protected:
  // The sign-in uses a throwaway state, so brelk_ still has no client. Signing in on brelk_ would
  // make restore_session return none at its first check, before it reads the keyring.
  void SetUp() override {
    auto started =
        run(sign_in(context_, state::make_brelk(), {server_.base_url(), "alice", "alice-password", true}));
    ASSERT_TRUE(started) << started.error().chain_text();
    // The exact saved text, kept so that tests can tell an untouched or identically rewritten
    // record from a changed one.
    record_ = *saved();
  }
  Result<std::optional<records::SessionStart>> restore() { return run(restore_session(context_, brelk_)); }
  std::string record_;
};

TEST_F(Restore, AServerErrorKeepsTheSavedSession) {
  // A 503 is an answer, but not the unknown-token one, so check_session reports a failure that is
  // not dead. restore_session then returns the error before it reaches either forget_saved_session
  // or save_session.
  server_.add_fault(
      {.kind = homeserver::Fault::Kind::status, .path_contains = "whoami", .status = 503, .times = -1});
  auto restored = restore();
  ASSERT_FALSE(restored);
  EXPECT_TRUE(restored.error().chain_text().starts_with("session check: [503 / M_UNKNOWN]"))
      << restored.error().chain_text();
  EXPECT_EQ(saved(), record_);
  EXPECT_FALSE(signed_in(brelk_));
}

TEST_F(Restore, AnUnknownTokenEndsTheSavedSessionAndSaysSo) {
  // The homeserver now answers 401 with M_UNKNOWN_TOKEN, which marks the failure both dead and
  // refused: the record is removed and the error is still returned.
  server_.with_world([](homeserver::World& world) {
    world.soft_logout("@alice:localhost");
    return 0;
  });
  auto restored = restore();
  ASSERT_FALSE(restored);
  EXPECT_TRUE(restored.error().chain_text().starts_with("session check: [401 / M_UNKNOWN_TOKEN]"))
      << restored.error().chain_text();
  EXPECT_FALSE(saved());
  EXPECT_FALSE(signed_in(brelk_));
  // Forgotten: the next start has nothing to restore.
  auto again = restore();
  // The outer result is a success this time, because an empty keyring is not an error.
  ASSERT_TRUE(again) << again.error().chain_text();
  EXPECT_FALSE(*again);
}

TEST_F(Restore, AFreshHomeserverThatNeverIssuedTheTokenEndsTheSavedSessionAndSaysSo) {
  homeserver::Server fresh;
  json record = json::parse(record_);
  // Just the homeserver changes. The store folder and session text stay valid, so the restore gets
  // as far as the token check instead of ending early with none.
  record["homeserver"] = fresh.base_url();
  ASSERT_TRUE(keyring_->write(kCredentialService, kCredentialAccount, record.dump()));
  auto restored = restore();
  ASSERT_FALSE(restored);
  EXPECT_NE(restored.error().chain_text().find("M_UNKNOWN_TOKEN"), std::string::npos)
      << restored.error().chain_text();
  EXPECT_FALSE(saved());
}

TEST_F(Restore, AHomeserverRestartedOnItsSavedWorldStillKnowsTheSession) {
  // The world file carries the users and tokens from the first server object to the second.
  const auto file = home_ / "homeserver" / "world.json";
  std::optional<homeserver::Server> kept;
  kept.emplace(homeserver::ServerOptions{.world_file = file});
  kept->with_world([](homeserver::World& world) {
    world.register_user("bob", "bob-password");
    return 0;
  });
  // Read before the server is destroyed: the saved record holds the full homeserver URL, so the
  // second server has to listen on the same port to be found.
  const auto port = kept->port();
  auto started = run(sign_in(context_, state::make_brelk(), {kept->base_url(), "bob", "bob-password", true}));
  ASSERT_TRUE(started) << started.error().chain_text();
  // Bob's sign-in replaced alice's record, as both use the same keyring entry, so record_ is of no
  // use for the comparison below.
  const std::string record = *saved();

  // The first server goes away before its successor takes over the port and the world file.
  kept.reset();
  kept.emplace(homeserver::ServerOptions{.port = port, .world_file = file});
  // A new transport: the connections kept open to the stopped server are gone.
  AccountContext restarted = context_;
  restarted.matrix_http = std::make_shared<http::Client>(pool_.get_executor());
  auto restored = run(restore_session(restarted, brelk_));
  ASSERT_TRUE(restored) << restored.error().chain_text();
  ASSERT_TRUE(*restored);
  EXPECT_EQ((*restored)->user_id, "@bob:localhost");
  EXPECT_TRUE(signed_in(brelk_));
  // A successful restore writes the record again from the client's session, so this compares what
  // was written back with what the sign-in had saved.
  EXPECT_EQ(json::parse(*saved())["session"], json::parse(record)["session"]);
}

TEST_F(Restore, NoNetworkKeepsTheSavedSession) {
  server_.add_fault({.kind = homeserver::Fault::Kind::drop, .path_contains = "whoami", .times = -1});
  auto restored = restore();
  ASSERT_FALSE(restored);
  // Just the prefix is checked: without an HTTP answer there is no status or errcode, and the rest
  // is the transport's own text.
  EXPECT_TRUE(restored.error().chain_text().starts_with("session check: ")) << restored.error().chain_text();
  EXPECT_EQ(saved(), record_);
}

TEST_F(Restore, AMissingStoreFolderEndsTheSavedSession) {
  // open_saved looks for the folder before it creates a client, so this ends without asking the
  // homeserver. The failure is dead but not refused, hence none rather than an error.
  std::filesystem::remove_all(folder_of("alice"));
  auto restored = restore();
  ASSERT_TRUE(restored);
  EXPECT_FALSE(*restored);
  EXPECT_FALSE(saved());
}

TEST_F(Restore, UnreadableRecordsAreForgottenAndASignedInClientIsLeftAlone) {
  // The first three fail while the record's members are read. The fourth has all three as strings
  // and fails later, in parse_session_text, because "{}" has no user_id.
  for (std::string bad : {"not json", "[]", R"({"dir":5,"homeserver":"h","session":"{}"})",
                          R"({"dir":"d","homeserver":"h","session":"{}"})"}) {
    ASSERT_TRUE(keyring_->write(kCredentialService, kCredentialAccount, bad));
    auto restored = restore();
    ASSERT_TRUE(restored) << bad;
    EXPECT_FALSE(*restored) << bad;
    EXPECT_FALSE(saved()) << bad;
  }
  ASSERT_TRUE(keyring_->write(kCredentialService, kCredentialAccount, record_));
  ASSERT_TRUE(restore());
  ASSERT_TRUE(signed_in(brelk_));
  // brelk_ now holds a client, so this call returns none before it reads the keyring.
  auto second = restore();
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  // Also shows that the first restore's rewrite gave the same text as the sign-in's.
  EXPECT_EQ(saved(), record_);
}

// The saved session's first quick sync is asked as soon as its stores are open, from their token, and
// the session's first sync takes that answer rather than asking again.
TEST_F(Restore, TheFirstSyncIsAskedFromTheStoredTokenAndTakenByTheSessionsFirstSync) {
  ASSERT_TRUE(restore());
  std::shared_ptr<matrix::Client> client;
  {
    auto state = brelk_->try_lock();
    ASSERT_TRUE(state);
    client = (*state)->client;
  }
  // Completes one sync so that the stores hold a since token; without one, open_saved would not
  // ask for a first sync at all.
  ASSERT_TRUE(run(client->sync_context()->sync_once(*client, {.timeout = std::chrono::milliseconds(0)})));
  const auto stored = client->sync_context()->stores().since_token().value();
  ASSERT_TRUE(stored);
  client.reset();

  std::optional<std::string> asked_from;
  // Notes the token the early request was asked from, then starts the session normally. It must be
  // read before signed_in is moved on.
  context_.start_session = [&asked_from](state::Brelk brelk,
                                         SignedIn signed_in) -> rt::Task<Result<records::SessionStart>> {
    if (signed_in.first_sync) {
      asked_from = signed_in.first_sync->since();
    }
    co_return co_await store_signed_in_client(std::move(brelk), std::move(signed_in));
  };
  // A fresh state is needed because brelk_ already has a client.
  auto restarted = state::make_brelk();
  ASSERT_TRUE(run(restore_session(context_, restarted)));
  EXPECT_EQ(asked_from, stored);
  {
    auto state = restarted->try_lock();
    ASSERT_TRUE(state);
    client = (*state)->client;
  }
  const auto syncs = [this] {
    const auto log = server_.request_log();
    return std::count_if(log.begin(), log.end(),
                         [](const std::string& line) { return line.ends_with("/sync"); });
  };
  // Counted after the restore, so the early request belongs to the restore and sync_once must add
  // none of its own.
  const auto before = syncs();
  auto token = run(client->sync_context()->sync_once(*client, {.timeout = std::chrono::milliseconds(0)}));
  ASSERT_TRUE(token) << token.error().chain_text();
  EXPECT_EQ(syncs(), before);
}

}  // namespace
}  // namespace brelk::account
