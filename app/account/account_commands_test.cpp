/*
 * Runs the account commands by name through a real dispatcher, against a homeserver double that
 * knows one user. A call blocks the test thread until the command has answered, and between calls
 * the tests look into the shared state or change it directly. Further fixtures build on the first:
 * one puts clients with encryption into the state, the other replaces the in-memory credential
 * store with the desktop keyring.
 */
#include "app/account/account_commands.h"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>
#include <future>

#include "base/env/env.h"
#include "core/account/session/encrypted_devices.h"
#include "core/state/test_session_host.h"
#include "testing/homeserver/server.h"

namespace brelk::app {
namespace {

using commands::Outcome;
using nlohmann::json;

// The account commands through the real dispatcher against the homeserver double.
class AccountCommands : public testing::Test {
 protected:
  // A null `keyring` keeps the in-memory store. The replacement has to come before the binding,
  // because the dependencies take their own copy of `keyring_` there. The double's address is the
  // default homeserver, which is why the tests can pass an empty one.
  explicit AccountCommands(std::shared_ptr<os::CredentialStore> keyring = nullptr) {
    if (keyring)
      keyring_ = std::move(keyring);
    server_.with_world([](homeserver::World& world) {
      world.register_user("alice", "alice-password", "alice@example.org");
      return 0;
    });
    EXPECT_TRUE(bind_account_commands(
        table_, brelk_,
        AccountCommandDeps{
            .context = {
                .keyring = keyring_,
                .matrix_http = std::make_shared<http::Client>(pool_.get_executor()),
                .account_http = [this] { return std::make_shared<http::Client>(pool_.get_executor()); },
                .leave_voice = {},
                .default_homeserver = server_.base_url(),
                .router = router_}}));
  }
  // The overload with an error code is used so that a failed removal can't throw out of the
  // destructor.
  ~AccountCommands() override {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // The answer callback refers to the local promise. That holds because `outcome.get()` doesn't
  // return until the callback has set the value.
  Outcome call(std::string name, json payload = json::object()) {
    std::promise<Outcome> answered;
    auto outcome = answered.get_future();
    EXPECT_TRUE(dispatcher_.dispatch(
        {std::move(name), std::move(payload), [&](Outcome o) { answered.set_value(std::move(o)); }, "main"}));
    return outcome.get();
  }
  // Between calls only: nothing else holds the state then.
  std::optional<std::string> signed_in_user() {
    // A held lock would give nullopt here, the same as nobody being signed in, so the result means
    // something only when no command is running.
    auto state = brelk_->try_lock();
    return state && (*state)->client ? (*state)->client->user_id() : std::nullopt;
  }
  static std::string error_of(const Outcome& outcome) { return outcome ? "succeeded" : outcome.error(); }
  // Only for an outcome already known to be a success with JSON in it; `std::get` throws for any
  // other kind of answer.
  static json value_of(const Outcome& outcome) { return std::get<json>(outcome.value().value); }

  // The process id and the test name keep the directories of parallel runs and of different tests
  // apart.
  std::filesystem::path home_ = std::filesystem::temp_directory_path() /
                                ("brelk-commands-" + std::to_string(::getpid()) + "-" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name());
  // Answers for `XDG_CONFIG_HOME` alone and reports other names as unset, so files go to the
  // temporary directory. It copies `home_`, which must be declared before it.
  env::ScopedSource env_{[home = home_.string()](std::string_view name) -> std::optional<std::string> {
    return name == "XDG_CONFIG_HOME" ? std::optional(home) : std::nullopt;
  }};
  homeserver::Server server_;
  boost::asio::thread_pool pool_{4};
  std::shared_ptr<os::CredentialStore> keyring_ = std::make_shared<os::MemoryCredentialStore>();
  state::testing::QuietNeighbours router_;
  state::Brelk brelk_ = state::make_brelk();
  commands::CommandTable table_;
  // Declared last because it is built from `table_` and `pool_`; members are destroyed in reverse,
  // so it also goes before them.
  commands::Dispatcher dispatcher_{table_, pool_.get_executor(), commands::CallContext{}};
};

TEST_F(AccountCommands, EveryCommandOfTheAreaIsBound) {
  for (const char* name :
       {"brelk_login", "brelk_logout", "brelk_restore", "brelk_register", "brelk_registration_info",
        "brelk_username_available", "brelk_invite_valid", "brelk_email_request", "brelk_email_submit",
        "brelk_password_reset", "brelk_emails", "brelk_email_add", "brelk_email_remove",
        "brelk_save_recovery_key", "brelk_setup_recovery", "brelk_recover"}) {
    // A name can be in the table without a handler, so both are checked. The assertion also
    // protects the dereference on the next line.
    ASSERT_NE(table_.find(name), nullptr) << name;
    EXPECT_TRUE(table_.find(name)->bound()) << name;
  }
}

TEST_F(AccountCommands, SignInAndSignOut) {
  EXPECT_EQ(signed_in_user(), std::nullopt);
  EXPECT_EQ(error_of(call("brelk_emails")), "not logged in");
  auto signed_in =
      call("brelk_login",
           {{"homeserver", ""}, {"user", "alice"}, {"password", "alice-password"}, {"remember", true}});
  ASSERT_TRUE(signed_in) << signed_in.error();
  EXPECT_EQ(value_of(signed_in)["userId"], "@alice:localhost");
  EXPECT_EQ(signed_in_user(), "@alice:localhost");
  EXPECT_EQ(value_of(call("brelk_emails")), json::array({"alice@example.org"}));
  // With alice already signed in, a restore succeeds but has no session start to report.
  EXPECT_TRUE(value_of(call("brelk_restore")).is_null());
  EXPECT_TRUE(value_of(call("brelk_logout")).is_null());
  EXPECT_EQ(signed_in_user(), std::nullopt);
}

TEST_F(AccountCommands, ArgumentsAreCheckedBeforeAnythingRuns) {
  // The number 5 is no valid text for `email`, so the call fails while its arguments are decoded
  // and the error names the field.
  EXPECT_TRUE(
      error_of(call("brelk_register", {{"homeserver", ""}, {"user", "x"}, {"password", "p"}, {"email", 5}}))
          .starts_with("invalid args `email` for command `brelk_register`"));
  EXPECT_TRUE(
      error_of(call("brelk_email_request", {{"homeserver", ""}, {"purpose", "reset"}, {"email", "a@b.c"}}))
          .starts_with("invalid args `purpose` for command `brelk_email_request`"));
  // The purpose is valid this time, so decoding passes and the handler itself refuses, as that
  // purpose needs a signed-in client.
  EXPECT_EQ(error_of(call("brelk_email_request",
                          {{"homeserver", ""}, {"purpose", "add_to_account"}, {"email", "x"}})),
            "not logged in");
  // The extra slash checks that a typed address is normalized before it is used.
  auto info = call("brelk_registration_info", {{"homeserver", server_.base_url() + "/"}});
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(value_of(info),
            json::parse(R"({"enabled":true,"needs_invite":false,"email":false,"needs_email":false,
                                           "flows":[["m.login.dummy"]]})"));
  // Compares JSON with false, so a null answer would fail the test too.
  EXPECT_TRUE(value_of(call("brelk_invite_valid", {{"homeserver", ""}, {"invite", "none"}})) == false);
}

// Key recovery through the commands, on devices whose sessions run with encryption.
class RecoveryCommands : public AccountCommands {
 protected:
  // Runs before `devices_` and the base members are destroyed, so the state lets go of its client
  // while the server and the pool still exist.
  ~RecoveryCommands() override { use_client(nullptr); }
  // Between calls only.
  void use_client(std::shared_ptr<matrix::Client> client) {
    (*brelk_->try_lock())->client = std::move(client);
  }

  account::testing::EncryptedDevices devices_{server_, pool_};
};

TEST_F(RecoveryCommands, SetUpOnOneDeviceRecoverOnAnother) {
  EXPECT_EQ(error_of(call("brelk_setup_recovery", {{"password", "alice-password"}})), "not logged in");
  EXPECT_EQ(error_of(call("brelk_recover", {{"key", "x"}})), "not logged in");

  // Each `sign_in` stands for another device of the same user: the first creates the recovery key,
  // the second has to recover with it.
  use_client(devices_.sign_in("alice", "alice-password").client);
  auto key = call("brelk_setup_recovery", {{"password", "alice-password"}});
  ASSERT_TRUE(key) << key.error();
  ASSERT_TRUE(value_of(key).is_string());
  const std::string recovery_key = value_of(key);

  use_client(devices_.sign_in("alice", "alice-password").client);
  std::string wrong = recovery_key;
  // Changes one character and keeps the length. An 'A' becomes 'B' and anything else becomes 'A',
  // so the result is sure to differ from the real key.
  wrong[wrong.size() - 2] = wrong[wrong.size() - 2] == 'A' ? 'B' : 'A';
  EXPECT_TRUE(error_of(call("brelk_recover", {{"key", wrong}}))
                  .starts_with("code:recovery_key_wrong: ключ восстановления не подошёл: "));
  // The newline stands for a key pasted with its line end, which must still be accepted.
  auto recovered = call("brelk_recover", {{"key", recovery_key + "\n"}});
  ASSERT_TRUE(recovered) << recovered.error();
  EXPECT_EQ(value_of(recovered), "enabled");
}

TEST_F(RecoveryCommands, AWrongPasswordIsACrossSigningFailure) {
  server_.with_world([](homeserver::World& world) {
    // Makes the server ask for the password at the first cross-signing, without which a wrong one
    // might go unnoticed.
    world.set_first_cross_signing_needs_password(true);
    return 0;
  });
  use_client(devices_.sign_in("alice", "alice-password").client);
  EXPECT_TRUE(error_of(call("brelk_setup_recovery", {{"password", "wrong"}}))
                  .starts_with("code:cross_signing_failed: кросс-подпись: "));
  // Without a `password` the call already fails at decoding, not at cross-signing.
  EXPECT_TRUE(error_of(call("brelk_setup_recovery", json::object())).starts_with("invalid args `password`"));
}

// The desktop keyring (gnome-keyring under scripts/with-test-services) carries the session across a restart.
class KeyringRestore : public AccountCommands {
 protected:
  KeyringRestore() : AccountCommands(os::make_secret_service_store()) {}
  void SetUp() override {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
      GTEST_SKIP() << "no D-Bus session (run under scripts/with-test-services)";
  }
  // Also runs when `SetUp` skipped the test, where the keyring may be out of reach, so the result
  // is ignored.
  void TearDown() override { (void)keyring_->remove("org.zorv.brelk", "session"); }
};

TEST_F(KeyringRestore, SignInThenRestartIsSignedInWithoutAPassword) {
  auto signed_in =
      call("brelk_login",
           {{"homeserver", ""}, {"user", "alice"}, {"password", "alice-password"}, {"remember", true}});
  ASSERT_TRUE(signed_in) << signed_in.error();
  // A restart: nobody is signed in, the keyring still holds the session.
  {
    // The inner block releases the lock before the next command, which needs the state itself.
    auto state = brelk_->try_lock();
    ASSERT_TRUE(state);
    (*state)->client.reset();
  }
  auto restored = call("brelk_restore");
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(value_of(restored)["userId"], "@alice:localhost");
  EXPECT_TRUE(value_of(call("brelk_logout")).is_null());
  // `value()` takes a successful read for granted; the optional inside it must be empty, as
  // signing out deletes the stored session.
  EXPECT_FALSE(keyring_->read("org.zorv.brelk", "session").value());
}

}  // namespace
}  // namespace brelk::app
