#pragma once

// Test support: signed-in devices whose sessions run with end-to-end encryption, against the homeserver
// double.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/client.h"
#include "platform/matrix/encryption.h"
#include "platform/matrix/store/account_stores.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/sync_context.h"
#include "testing/homeserver/server.h"

namespace brelk::account::testing {

// Registers the two users these tests use: alice and bob, with passwords "alice-pw" and "bob-pw".
inline void register_alice_and_bob(homeserver::Server& server) {
  server.with_world([](homeserver::World& world) {
    world.register_user("alice", "alice-pw");
    world.register_user("bob", "bob-pw");
    return 0;
  });
}

// The state event that makes a new room encrypted.
inline const nlohmann::json kEncryptionState = {
    {"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}};

struct EncryptedDevice {
  std::unique_ptr<matrix::store::CryptoStore> crypto_store;  // outlives the encryption the client holds
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<matrix::Encryption> encryption;
};

class EncryptedDevices {
 public:
  EncryptedDevices(homeserver::Server& server, boost::asio::thread_pool& pool)
      : server_(server), pool_(pool) {}
  ~EncryptedDevices() {
    devices_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  template <class T>
  T run(rt::Task<T> task) {
    return boost::asio::co_spawn(pool_, std::move(task), boost::asio::use_future).get();
  }

  // A new device of a registered user whose password is `password`, its keys uploaded and synced once.
  EncryptedDevice& sign_in(const std::string& name, const std::string& password,
                           const std::string& device_name = "test device") {
    auto& device = *devices_.emplace_back(std::make_unique<EncryptedDevice>());
    device.client =
        std::make_shared<matrix::Client>(http_, server_.base_url(), matrix::RequestConfig{},
                                         [](std::chrono::milliseconds) -> matrix::Task<void> { co_return; });
    matrix::Client::Identifier id;
    id.user = name;
    auto session = run(device.client->login_password(id, password, device_name));
    EXPECT_TRUE(session) << session.error().chain_text();
    auto folder = folder_ / (name + "-" + session->device_id);
    auto stores = matrix::store::AccountStores::open(folder, "passphrase");
    auto crypto_store = matrix::store::CryptoStore::open(folder / "crypto.db", "passphrase");
    EXPECT_TRUE(stores && crypto_store);
    device.crypto_store = std::move(*crypto_store);
    std::shared_ptr<matrix::store::AccountStores> shared_stores = std::move(*stores);
    auto encryption = matrix::Encryption::open(*device.client, *device.crypto_store, rt::real_clock(),
                                               &shared_stores->state());
    EXPECT_TRUE(encryption) << encryption.error().chain_text();
    device.encryption = std::move(*encryption);
    device.client->attach_sync(std::make_shared<matrix::SyncContext>(shared_stores, device.encryption));
    EXPECT_TRUE(run(device.encryption->upload_keys()));
    sync(device);
    return device;
  }

  void sync(EncryptedDevice& device) {
    auto synced = run(device.client->sync_context()->sync_once(*device.client, {.timeout = {}}));
    ASSERT_TRUE(synced) << synced.error().chain_text();
  }

 private:
  homeserver::Server& server_;
  boost::asio::thread_pool& pool_;
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(pool_.get_executor());
  std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                  ("brelk-encrypted-devices-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::vector<std::unique_ptr<EncryptedDevice>> devices_;
};

// A test whose alice and bob (passwords "alice-pw" and "bob-pw") sign in devices with encryption.
class AliceAndBobTest : public ::testing::Test {
 protected:
  template <class T>
  T run(rt::Task<T> task) {
    return devices_.run(std::move(task));
  }
  // A new encrypted room of alice's with bob invited.
  std::string encrypted_room(EncryptedDevice& alice) {
    auto room = run(alice.client->create_room(nlohmann::json{
        {"invite", {"@bob:localhost"}}, {"initial_state", nlohmann::json::array({kEncryptionState})}}));
    EXPECT_TRUE(room) << room.error().chain_text();
    return room.value_or("");
  }
  // An encrypted room of alice's that bob has joined, both devices synced since.
  std::string joined_encrypted_room(EncryptedDevice& alice, EncryptedDevice& bob) {
    const std::string room = encrypted_room(alice);
    auto joined = run(bob.client->join(room));
    EXPECT_TRUE(joined) << joined.error().chain_text();
    devices_.sync(alice);
    devices_.sync(bob);
    return room;
  }

  homeserver::Server server_;
  const bool registered_ = [this] {
    register_alice_and_bob(server_);
    return true;
  }();
  boost::asio::thread_pool pool_{4};
  EncryptedDevices devices_{server_, pool_};
};

}  // namespace brelk::account::testing
