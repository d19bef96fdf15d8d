/*
 * Runs the password sign-in against a test homeserver and follows its effects in four places: the
 * state's client, the keyring record, the account folder and the server's request log. Several
 * tests depend on the order inside sign_in: the password is accepted, then the folder is emptied,
 * then the record is saved or forgotten, and last the session starts. Signing in again on a fresh
 * state stands for another start of the program, with the same keyring and folders.
 */
#include "core/account/session/sign_in.h"

#include <algorithm>
#include <fstream>

#include "core/account/session/account_fixture.h"
#include "core/account/session/restore.h"
#include "core/account/session/sign_out.h"
#include "platform/matrix/sync_context.h"

namespace brelk::account {
namespace {

using nlohmann::json;

class SignIn : public AccountFixture {
 protected:
  // The slash added to the URL makes each of these sign-ins depend on normalize_homeserver_url. A
  // null brelk means the fixture's own state.
  Result<records::SessionStart> sign_in_as(std::string user, std::string password, bool remember = true,
                                           state::Brelk brelk = nullptr) {
    return run(
        sign_in(context_, brelk ? brelk : brelk_, {server_.base_url() + "/", user, password, remember}));
  }
};

TEST_F(SignIn, SignInRestartRestoreAndSignOut) {
  auto started = sign_in_as("alice", "alice-password");
  ASSERT_TRUE(started) << started.error().chain_text();
  EXPECT_EQ(started->user_id, "@alice:localhost");
  EXPECT_TRUE(signed_in(brelk_));
  ASSERT_TRUE(saved());
  const json record = json::parse(*saved());
  // The saved URL has lost the slash that sign_in_as added. The folder key is built from the same
  // normalized URL, so the folder and the record agree.
  EXPECT_EQ(record["homeserver"], server_.base_url());
  // The passphrase is generated by sign_in, not typed, and has to be in the record for a restore
  // to open the same stores.
  EXPECT_EQ(record["store_pass"].get<std::string>().size(), 43U);
  const auto folder = folder_of("alice");
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // A restart: a fresh state finds the saved session and signs in without a password.
  auto restarted = state::make_brelk();
  auto restored = run(restore_session(context_, restarted));
  ASSERT_TRUE(restored) << restored.error().chain_text();
  ASSERT_TRUE(*restored);
  EXPECT_EQ((*restored)->user_id, "@alice:localhost");
  EXPECT_TRUE(signed_in(restarted));
  EXPECT_EQ(json::parse(*saved())["session"], record["session"]);
  // The router probes the path of the homeserver each session speaks to.
  EXPECT_EQ(router_.watched, (std::vector<std::string>{server_.base_url(), server_.base_url()}));

  auto out = run(sign_out(context_, restarted));
  EXPECT_TRUE(out) << out.error().chain_text();
  EXPECT_FALSE(signed_in(restarted));
  // Signing out clears all three local traces: the client, the keyring record and the store
  // folder.
  EXPECT_FALSE(saved());
  EXPECT_FALSE(std::filesystem::exists(folder));
  // The token is gone on the server too, and a second sign-out has nothing left to do.
  EXPECT_TRUE(run(sign_out(context_, restarted)));
  // A fresh state has no client, so this gets past the first check and finds the keyring empty.
  auto again = run(restore_session(context_, state::make_brelk()));
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

TEST_F(SignIn, TheNewDevicesFirstSyncIsAskedWithTheLoginAndTakenByTheSessionsFirstSync) {
  auto started = sign_in_as("alice", "alice-password");
  ASSERT_TRUE(started) << started.error().chain_text();
  std::shared_ptr<matrix::Client> client;
  {
    // The inner block gives the lock back before the sync below runs.
    auto state = brelk_->try_lock();
    ASSERT_TRUE(state);
    client = (*state)->client;
  }
  ASSERT_TRUE(client && client->sync_context());
  auto token = run(client->sync_context()->sync_once(*client, {.timeout = std::chrono::milliseconds(0)}));
  ASSERT_TRUE(token) << token.error().chain_text();
  const auto log = server_.request_log();
  const auto syncs =
      std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.ends_with("/sync"); });
  // new_device asks for the first sync right after the login, and sync_once must use that answer.
  // A second request here would mean that the early one was wasted.
  EXPECT_EQ(syncs, 1);
}

TEST_F(SignIn, WrongPasswordKeepsThePreviousDevicesData) {
  ASSERT_TRUE(sign_in_as("alice", "alice-password"));
  const std::string before = *saved();
  // Any file in the folder will do as a marker, since reset_account_folder would remove it.
  const auto marker = folder_of("alice") / "device-keys";
  std::ofstream(marker) << "keys";

  // The login fails inside new_device before the folder is emptied, and sign_in returns before it
  // touches the keyring, so both the marker and the record survive.
  auto refused = sign_in_as("alice", "typo", true, state::make_brelk());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().chain_text().starts_with("login: [403 / M_FORBIDDEN]"))
      << refused.error().chain_text();
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(*saved(), before);
}

// The session's start can take minutes on a large account: "remember me" holds from the moment the
// server accepts the password.
TEST_F(SignIn, TheSessionIsSavedBeforeItStarts) {
  std::optional<std::string> saved_at_start;
  // Reads the keyring at the very moment the session start is called, before any of its work. If
  // sign_in saved afterwards, saved_at_start would be empty, because nothing was saved earlier in
  // this test.
  context_.start_session = [this, &saved_at_start](
                               state::Brelk brelk,
                               SignedIn signed_in) -> rt::Task<Result<records::SessionStart>> {
    saved_at_start = saved();
    auto started = co_await store_signed_in_client(std::move(brelk), std::move(signed_in));
    co_return started;
  };
  ASSERT_TRUE(sign_in_as("alice", "alice-password"));
  ASSERT_TRUE(saved_at_start);
  EXPECT_EQ(json::parse(*saved_at_start)["session"], json::parse(*saved())["session"]);
}

TEST_F(SignIn, WithoutRememberTheSavedSessionIsForgotten) {
  ASSERT_TRUE(sign_in_as("alice", "alice-password"));
  ASSERT_TRUE(saved());
  auto unsaved = state::make_brelk();
  // There is one keyring entry for all accounts, so signing in without remember also removes the
  // record the first sign-in left. The e-mail form gives a different folder key, and so a second
  // folder.
  ASSERT_TRUE(sign_in_as("alice@example.org", "alice-password", false, unsaved));
  EXPECT_FALSE(saved());

  // Its stores go at sign-out all the same.
  const auto folder = folder_of("alice@example.org");
  // Makes sure the folder was there, as its absence after the sign-out would otherwise prove
  // nothing.
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  ASSERT_TRUE(run(sign_out(context_, unsaved)));
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(SignIn, TheSameUserNameOnTwoHomeserversKeepsTwoFolders) {
  homeserver::Server other;
  other.with_world([](homeserver::World& world) {
    world.register_user("alice", "other-password");
    return 0;
  });
  ASSERT_TRUE(sign_in_as("alice", "alice-password"));
  // Would be lost if the second sign-in emptied this folder instead of its own.
  std::ofstream(folder_of("alice") / "device-keys") << "keys";
  auto there =
      run(sign_in(context_, state::make_brelk(), {other.base_url(), "alice", "other-password", true}));
  ASSERT_TRUE(there) << there.error().chain_text();
  EXPECT_TRUE(std::filesystem::exists(folder_of("alice") / "device-keys"));
  // The user text is the same, so the difference comes from the host part of the key.
  EXPECT_NE(account_dir(account_folder_key("alice", other.base_url())).value(), folder_of("alice"));
}

TEST_F(SignIn, AnUnreachableHomeserverFailsTheLogin) {
  // No server answers at this address, so login_password itself fails and gets the "login"
  // context. start_session is not reached, which leaves the state without a client.
  auto refused = run(sign_in(context_, brelk_, {"http://127.0.0.1:9", "alice", "alice-password", true}));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().chain_text().starts_with("login: ")) << refused.error().chain_text();
  EXPECT_FALSE(signed_in(brelk_));
}

}  // namespace
}  // namespace brelk::account
