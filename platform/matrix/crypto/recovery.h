#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/matrix/crypto/cross_signing.h"
#include "platform/matrix/crypto/pk.h"

namespace brelk::matrix::crypto {

enum class RecoveryState { unknown, enabled, disabled, incomplete };
std::string_view recovery_state_text(RecoveryState state);

// Everything the account needs on the server to turn recovery on: account-data events (type → content)
// for secret storage and the encrypted secrets, and the body of a new key-backup version.
struct RecoveryMaterial {
  std::string recovery_key;  // shown to the user once; never stored
  std::map<std::string, nlohmann::json> account_data;
  nlohmann::json backup_version;  // {algorithm, auth_data}
};

// Makes a fresh secret-storage key, encrypts the cross-signing seeds and the backup key under it and
// describes the backup signed by the master key and by this device.
Result<RecoveryMaterial> make_recovery_material(
    CrossSigningIdentity& identity, PkDecryption& backup_key, std::string_view device_id,
    const std::function<Result<std::string>(std::string_view)>& device_sign);

// The secrets kept in secret storage, after opening it with the recovery key.
struct RecoveredSecrets {
  std::string master_seed;
  std::string self_signing_seed;
  std::string user_signing_seed;
  Key32 backup_key{};
};

// `account_data` must hold the account's m.secret_storage.default_key, the key's description and the
// encrypted secrets. A key that does not match the description is refused before anything is decrypted.
Result<RecoveredSecrets> open_secret_storage(std::string_view recovery_key,
                                             const std::map<std::string, nlohmann::json>& account_data);

// enabled: secret storage exists and this device holds the secrets; incomplete: it exists but the
// device lacks them; disabled: the account has none.
RecoveryState recovery_state(const std::map<std::string, nlohmann::json>& account_data,
                             bool device_has_secrets);

}  // namespace brelk::matrix::crypto
