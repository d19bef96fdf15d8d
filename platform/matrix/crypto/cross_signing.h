#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/matrix/crypto/pk.h"

namespace brelk::matrix::crypto {

// The names under which the private parts live in secret storage.
inline constexpr std::string_view kMasterSecret = "m.cross_signing.master";
inline constexpr std::string_view kSelfSigningSecret = "m.cross_signing.self_signing";
inline constexpr std::string_view kUserSigningSecret = "m.cross_signing.user_signing";
inline constexpr std::string_view kBackupSecret = "m.megolm_backup.v1";

// A user's three cross-signing keys: the master key vouches for the other two; the self-signing key
// signs the user's own devices; the user-signing key signs other users' master keys.
class CrossSigningIdentity {
 public:
  static Result<CrossSigningIdentity> generate(std::string user_id);
  // From the seeds kept in secret storage (unpadded base64 each).
  static Result<CrossSigningIdentity> from_seeds(std::string user_id, std::string_view master,
                                                 std::string_view self_signing,
                                                 std::string_view user_signing);

  const std::string& user_id() const { return user_id_; }
  const std::string& master_public() const { return master_.public_key(); }
  std::string master_seed() const;
  std::string self_signing_seed() const;
  std::string user_signing_seed() const;

  // The body of POST /keys/device_signing/upload (auth added by the caller).
  Result<nlohmann::json> upload_body();
  // Signs with the master key (the key backup's auth data).
  Result<std::string> sign_with_master(std::string_view message) { return master_.sign(message); }
  // A copy of `device_keys` with the self-signing key's signature added.
  Result<nlohmann::json> sign_own_device(nlohmann::json device_keys);
  // A copy of another user's master key with the user-signing key's signature added.
  Result<nlohmann::json> sign_user(nlohmann::json their_master_key);

 private:
  CrossSigningIdentity(std::string user_id, PkSigning master, PkSigning self_signing, PkSigning user_signing);
  Result<nlohmann::json> key_object(PkSigning& key, std::string_view usage);

  std::string user_id_;
  PkSigning master_;
  PkSigning self_signing_;
  PkSigning user_signing_;
};

// Reads the single Ed25519 key of a cross-signing key object with the expected usage and owner.
Result<std::string> cross_signing_public_key(const nlohmann::json& key_object, std::string_view user_id,
                                             std::string_view usage);

// True when the device's keys carry a valid signature by the user's self-signing key, which itself
// carries a valid signature by the master key.
bool device_is_cross_signed(const nlohmann::json& device_keys, const nlohmann::json& master_key,
                            const nlohmann::json& self_signing_key, std::string_view user_id);

// True when `their_master_key` carries a valid signature by `own_user_id`'s user-signing key, which
// itself carries a valid signature by the own master key.
bool user_is_cross_signed(const nlohmann::json& their_master_key, std::string_view their_user_id,
                          const nlohmann::json& own_master_key, const nlohmann::json& own_user_signing_key,
                          std::string_view own_user_id);

}  // namespace brelk::matrix::crypto
