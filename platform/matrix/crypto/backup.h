#pragma once

#include <nlohmann/json.hpp>

#include "platform/matrix/crypto/pk.h"

namespace brelk::matrix::crypto {

inline constexpr std::string_view kBackupAlgorithm = "m.megolm_backup.v1.curve25519-aes-sha2";

// `session_data` of one backed-up room key: the key's JSON encrypted to the backup's public key.
Result<nlohmann::json> encrypt_backup_session(std::string_view backup_public_key,
                                              const nlohmann::json& session);
Result<nlohmann::json> decrypt_backup_session(PkDecryption& backup_key, const nlohmann::json& session_data);

}  // namespace brelk::matrix::crypto
