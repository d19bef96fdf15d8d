/*
 * Drives recovery set-up and unlocking end to end against a test homeserver. Devices sign in
 * through the shared devices_ helper, run() carries each coroutine to its result, and a second
 * sign-in as alice plays the new phone. Most checks compare the recovery state before and after a
 * call, while count() reads the server's request log to show which steps reached it. Failure tests
 * also pin the coded prefix of the error text.
 */
#include "core/account/session/key_recovery.h"

#include <gtest/gtest.h>

#include "core/account/session/encrypted_devices.h"

namespace brelk::account {
namespace {

using nlohmann::json;

using Device = testing::EncryptedDevice;

using testing::kEncryptionState;

class KeyRecovery : public ::testing::Test {
 protected:
  // The body runs after the members are built, so server_ is ready to take the accounts; they must
  // exist before the first sign_in.
  KeyRecovery() { testing::register_alice_and_bob(server_); }
  template <class T>
  T run(rt::Task<T> task) {
    return devices_.run(std::move(task));
  }
  // The password is derived from the name, so "alice" has "alice-pw", the text the tests later
  // hand to enable_recovery. Signing in twice with one name gives two devices of the same account.
  Device& sign_in(const std::string& name) { return devices_.sign_in(name, name + "-pw"); }
  void sync(Device& device) { devices_.sync(device); }

  // Bob writes into an encrypted room shared with alice's device; the event as the server keeps it.
  json encrypted_history(Device& alice, Device& bob) {
    auto room = run(alice.client->create_room(
        json{{"invite", {"@bob:localhost"}}, {"initial_state", json::array({kEncryptionState})}}));
    EXPECT_TRUE(room) << room.error().chain_text();
    EXPECT_TRUE(run(bob.client->join(*room)));
    // Both devices sync after the join so that they know the room and its members before bob
    // encrypts for it.
    sync(alice);
    sync(bob);
    auto sent = run(bob.encryption->send_event(
        *room, "m.room.message", json{{"msgtype", "m.text"}, {"body", "before the new device"}}));
    EXPECT_TRUE(sent) << sent.error().chain_text();
    // This sync brings alice's device the room key of bob's message. A backup can hold just the
    // keys its device has, so without it there would be nothing for the phone to recover.
    sync(alice);
    room_ = *room;
    return server_.with_world([&](homeserver::World& world) { return *world.event(*sent); });
  }

  std::string state_of(Device& device) { return run(recovery_state_text(device.encryption)); }
  std::string set_up(Device& device, std::string password) {
    auto key = run(enable_recovery(device.client, device.encryption, std::move(password)));
    EXPECT_TRUE(key) << key.error().chain_text();
    // A failed set-up yields an empty text rather than a read of a missing value, so callers can
    // check the key with empty().
    return key.value_or("");
  }
  // Counts log lines, not occurrences: each comparison adds 0 or 1, so a line containing the text
  // twice still counts once.
  std::size_t count(std::string_view request) {
    std::size_t n = 0;
    for (const auto& line : server_.request_log())
      n += line.find(request) != std::string::npos;
    return n;
  }

  homeserver::Server server_;
  boost::asio::thread_pool pool_{4};
  // Built from references to server_ and pool_, so it has to be declared after both; it is then
  // also destroyed before them.
  testing::EncryptedDevices devices_{server_, pool_};
  std::string room_;
};

TEST_F(KeyRecovery, ANewDeviceOpensTheHistoryWithTheKeyFromTheSetUp) {
  Device& alice = sign_in("alice");
  Device& bob = sign_in("bob");
  const json history = encrypted_history(alice, bob);
  EXPECT_EQ(state_of(alice), "disabled");

  const std::string key = set_up(alice, "alice-pw");
  EXPECT_FALSE(key.empty());
  EXPECT_EQ(state_of(alice), "enabled");
  // Cross-signing went up without a challenge, so the password was never sent.
  EXPECT_EQ(count("device_signing/upload"), 1u);

  Device& phone = sign_in("alice");
  // Recovery exists for the account, but this device does not hold its secrets yet.
  EXPECT_EQ(state_of(phone), "incomplete");
  ASSERT_FALSE(run(phone.encryption->decrypt(room_, history)));

  // Pasted with blanks and a line feed around it.
  auto recovered = run(recover_with_key(phone.client, phone.encryption, " \t" + key + "\n"));
  ASSERT_TRUE(recovered) << recovered.error().chain_text();
  EXPECT_EQ(*recovered, "enabled");
  // The same event failed to decrypt above, so success here comes from the recovered backup and
  // not from a key the phone already had.
  auto decrypted = run(phone.encryption->decrypt(room_, history));
  ASSERT_TRUE(decrypted);
  EXPECT_EQ((*decrypted)["content"]["body"], "before the new device");
  // Recovery also has to leave the phone signed by the account's cross-signing identity, not
  // merely able to read the backup.
  auto cross_signed = run(phone.encryption->device_is_cross_signed(phone.client->session()->user_id,
                                                                   phone.client->session()->device_id));
  EXPECT_TRUE(cross_signed && *cross_signed);
}

TEST_F(KeyRecovery, AWrongKeyLeavesTheDeviceAsItWas) {
  Device& alice = sign_in("alice");
  const std::string key = set_up(alice, "alice-pw");
  Device& phone = sign_in("alice");

  std::string wrong = key;
  // The last character but one becomes 'A', or 'B' where it already is 'A', so the text differs
  // from the real key whatever the key is, at the same length.
  wrong[wrong.size() - 2] = wrong[wrong.size() - 2] == 'A' ? 'B' : 'A';
  auto refused = run(recover_with_key(phone.client, phone.encryption, wrong));
  ASSERT_FALSE(refused);
  const std::string text = refused.error().chain_text();
  EXPECT_TRUE(text.starts_with("code:recovery_key_wrong: ключ восстановления не подошёл: ")) << text;
  // Longer than the bare prefix means that a detail of the failure follows it.
  EXPECT_GT(text.size(), std::string("code:recovery_key_wrong: ключ восстановления не подошёл: ").size());
  EXPECT_EQ(state_of(phone), "incomplete");
}

TEST_F(KeyRecovery, TheRecoveryKeyOfAnAccountWithoutSecretStorageIsRefused) {
  Device& alice = sign_in("alice");
  // No set-up ran for this account, so there is no secret storage the key could open.
  auto refused = run(recover_with_key(alice.client, alice.encryption, "EsTc aaaa bbbb"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().chain_text().starts_with("code:recovery_key_wrong: "))
      << refused.error().chain_text();
  EXPECT_EQ(state_of(alice), "disabled");
}

TEST_F(KeyRecovery, TheHomeserversChallengeIsAnsweredWithThePassword) {
  server_.with_world([](homeserver::World& world) {
    world.set_first_cross_signing_needs_password(true);
    return 0;
  });
  Device& alice = sign_in("alice");

  auto refused = run(enable_recovery(alice.client, alice.encryption, "not-the-password"));
  ASSERT_FALSE(refused);
  const std::string text = refused.error().chain_text();
  EXPECT_TRUE(text.starts_with("code:cross_signing_failed: кросс-подпись: ")) << text;
  EXPECT_NE(text.find("M_FORBIDDEN"), std::string::npos) << text;
  // Cross-signing comes first and its failure ends the call, so no request for a backup version
  // was made.
  EXPECT_EQ(count("room_keys/version"), 0u);
  EXPECT_EQ(state_of(alice), "disabled");

  EXPECT_FALSE(set_up(alice, "alice-pw").empty());
  EXPECT_EQ(state_of(alice), "enabled");
}

TEST_F(KeyRecovery, FailuresNameTheStepThatFailed) {
  Device& alice = sign_in("alice");
  server_.add_fault({.path_contains = "device_signing/upload", .status = 500});
  auto cross_signing = run(enable_recovery(alice.client, alice.encryption, "alice-pw"));
  ASSERT_FALSE(cross_signing);
  EXPECT_TRUE(cross_signing.error().chain_text().starts_with("code:cross_signing_failed: кросс-подпись: "))
      << cross_signing.error().chain_text();
  EXPECT_EQ(cross_signing.error().cause(), nullptr);  // the library's text is the detail

  server_.add_fault({.path_contains = "room_keys/version", .status = 500});
  // This attempt fails at the backup, which shows that cross-signing got through this time.
  auto backup = run(enable_recovery(alice.client, alice.encryption, "alice-pw"));
  ASSERT_FALSE(backup);
  EXPECT_TRUE(backup.error().chain_text().starts_with("code:key_backup_failed: резервная копия ключей: "))
      << backup.error().chain_text();
  // Unlike the cross-signing error above, this one keeps the underlying error as its cause.
  EXPECT_NE(backup.error().cause(), nullptr);

  // The identity made on the way stays; the next try goes on to the backup.
  const std::size_t uploads = count("device_signing/upload");
  EXPECT_FALSE(set_up(alice, "alice-pw").empty());
  EXPECT_EQ(count("device_signing/upload"), uploads);
}

TEST_F(KeyRecovery, WithoutEncryptionTheStateIsUnknownAndNothingIsSetUp) {
  Device& alice = sign_in("alice");
  EXPECT_EQ(run(recovery_state_text(nullptr)), "unknown");
  // A null encryption is a failed result, not a crash, even with a valid client.
  EXPECT_FALSE(run(enable_recovery(alice.client, nullptr, "alice-pw")));
  EXPECT_EQ(matrix::device_encryption(alice.client), alice.encryption);
  EXPECT_EQ(matrix::device_encryption(nullptr), nullptr);
}

}  // namespace
}  // namespace brelk::account
