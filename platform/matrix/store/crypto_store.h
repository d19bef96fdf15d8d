#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/matrix/crypto/olm_machine.h"
#include "platform/matrix/store/database.h"

namespace brelk::matrix::store {

// The account's encryption state (keys, sessions, room keys, device lists) in its own SQLCipher file.
// The state is kept as one pickled record whose secrets are additionally sealed with a key derived from
// the store's passphrase, so keys at rest exist only inside the encrypted store.
class CryptoStore {
 public:
  static Result<std::unique_ptr<CryptoStore>> open(const std::filesystem::path& file,
                                                   std::string_view passphrase);

  Result<void> save(const crypto::OlmMachine& machine);
  // nullopt when nothing was saved yet.
  Result<std::optional<std::unique_ptr<crypto::OlmMachine>>> load();

  // Secrets of the account this device holds (cross-signing seeds, the backup key), by name.
  Result<void> save_secret(std::string_view name, std::string_view value);
  Result<std::optional<std::string>> load_secret(std::string_view name);

 private:
  CryptoStore(Database db, crypto::Key32 pickle_key) : db_(std::move(db)), pickle_key_(pickle_key) {}

  std::mutex mutex_;
  Database db_;
  crypto::Key32 pickle_key_;
};

}  // namespace brelk::matrix::store
