/*
 * Saves an encryption state and a secret, closes the store and reopens it to see that both return.
 * It then searches the raw file for their plain text and tries a second passphrase, which must
 * fail.
 */
#include "platform/matrix/store/crypto_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace brelk::matrix::store {
namespace {

class CryptoStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart. Ids are reused, so a folder left by an earlier run
    // is removed first.
    dir_ = std::filesystem::temp_directory_path() / ("brelk-crypto-store-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path file() const { return dir_ / "crypto.db"; }
  std::filesystem::path dir_;
};

TEST_F(CryptoStoreTest, TheEncryptionStateComesBackAfterReopening) {
  auto machine = crypto::OlmMachine::create("@alice:hs", "DEVICE");
  ASSERT_TRUE(machine);
  {
    // This store lives in a block of its own: leaving it closes the connection, and SQLite then
    // moves the write-ahead log into the main file. The search below reads just that file.
    auto store = CryptoStore::open(file(), "passphrase-1");
    ASSERT_TRUE(store) << store.error().chain_text();
    auto empty = (*store)->load();
    ASSERT_TRUE(empty);
    // A new store loads as an empty optional inside a success.
    EXPECT_FALSE(*empty);
    ASSERT_TRUE((*store)->save(**machine));
    ASSERT_TRUE((*store)->save_secret("m.megolm_backup.v1", "backup-secret-value"));
  }
  auto store = CryptoStore::open(file(), "passphrase-1");
  ASSERT_TRUE(store);
  auto loaded = (*store)->load();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((**loaded)->identity_keys().curve25519, (*machine)->identity_keys().curve25519);
  EXPECT_EQ((**loaded)->device_id(), "DEVICE");
  EXPECT_EQ((*store)->load_secret("m.megolm_backup.v1").value(),
            std::optional<std::string>("backup-secret-value"));
  // A name that was never saved is no error either.
  EXPECT_EQ((*store)->load_secret("m.cross_signing.master").value(), std::nullopt);

  // The identity key never stands in the file in the clear, and a wrong passphrase opens nothing.
  std::ifstream in(file(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str().find((*machine)->identity_keys().curve25519), std::string::npos);
  EXPECT_EQ(bytes.str().find("backup-secret-value"), std::string::npos);
  EXPECT_FALSE(CryptoStore::open(file(), "passphrase-2"));
}

}  // namespace
}  // namespace brelk::matrix::store
