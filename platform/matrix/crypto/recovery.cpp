/*
 * Sets up and reopens an account's encrypted secret storage. Creation draws a random key, puts its
 * description and the encrypted secrets into a map of account-data events, and signs the backup's
 * public key. Opening walks such a map the other way: from the default key's id to its
 * description, then to each secret. Both directions must agree on the event types, secret names
 * and encodings used here. Nothing is uploaded or kept; the caller gets the finished data.
 */
#include "platform/matrix/crypto/recovery.h"

#include <algorithm>

#include "base/text/base64.h"
#include "platform/matrix/crypto/backup.h"
#include "platform/matrix/crypto/recovery_key.h"
#include "platform/matrix/crypto/secret_storage.h"
#include "platform/matrix/crypto/signed_json.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

constexpr std::string_view kDefaultKeyType = "m.secret_storage.default_key";

// The key id is the tail of the event type, so a description can be found only after the
// default-key event has given the id.
std::string key_description_type(std::string_view key_id) {
  return "m.secret_storage.key." + std::string(key_id);
}

// Expects content shaped as {"encrypted": {key_id: {...}}}. A missing event and one encrypted only
// under other keys give different errors, and neither reaches decrypt_secret.
Result<std::string> decrypt_named_secret(const Key32& key, std::string_view key_id, std::string_view name,
                                         const std::map<std::string, json>& account_data) {
  auto event = account_data.find(std::string(name));
  if (event == account_data.end()) {
    return fail("secret storage: no " + std::string(name));
  }
  const json encrypted = event->second.value("encrypted", json::object());
  if (!encrypted.contains(std::string(key_id))) {
    return fail("secret storage: " + std::string(name) + " is not stored under this key");
  }
  auto secret = EncryptedSecret::from_json(encrypted[std::string(key_id)]);
  if (!secret) {
    return fail(secret.error());
  }
  return decrypt_secret(key, name, *secret);
}

}  // namespace

std::string_view recovery_state_text(RecoveryState state) {
  switch (state) {
    case RecoveryState::unknown:
      return "unknown";
    case RecoveryState::enabled:
      return "enabled";
    case RecoveryState::disabled:
      return "disabled";
    case RecoveryState::incomplete:
      return "incomplete";
  }
  return "unknown";
}

Result<RecoveryMaterial> make_recovery_material(
    CrossSigningIdentity& identity, PkDecryption& backup_key, std::string_view device_id,
    const std::function<Result<std::string>(std::string_view)>& device_sign) {
  // Both draws are tested before either is used. The 24 id bytes become exactly 32 base64
  // characters, so that length would need no padding anyway.
  auto key_bytes = random_bytes(32);
  auto id_bytes = random_bytes(24);
  if (!key_bytes || !id_bytes) {
    return fail("secret storage: no secure random source");
  }
  Key32 key{};
  std::copy(key_bytes->begin(), key_bytes->end(), key.begin());
  std::string key_id = base64::encode_url_unpadded(*id_bytes);

  auto check = key_check(key);
  if (!check) {
    return fail(check.error());
  }
  // Filled step by step, but any failure below returns an error instead, so the caller never
  // receives a partly filled map.
  RecoveryMaterial material;
  material.recovery_key = encode_recovery_key(key);
  material.account_data[key_description_type(key_id)] = {
      {"algorithm", kSecretStorageAlgorithm}, {"iv", check->iv}, {"mac", check->mac}};
  material.account_data[std::string(kDefaultKeyType)] = {{"key", key_id}};

  auto private_backup = backup_key.private_key();
  if (!private_backup) {
    return fail(private_backup.error());
  }
  // The seeds are encrypted as the text the identity returns, the backup key as base64 of its raw
  // bytes. open_secret_storage relies on this and decodes only the backup key.
  const std::pair<std::string_view, std::string> secrets[] = {
      {kMasterSecret, identity.master_seed()},
      {kSelfSigningSecret, identity.self_signing_seed()},
      {kUserSigningSecret, identity.user_signing_seed()},
      {kBackupSecret, base64::encode_unpadded(*private_backup)},
  };
  for (const auto& [name, value] : secrets) {
    auto encrypted = encrypt_secret(key, name, value);
    if (!encrypted) {
      return fail(encrypted.error());
    }
    material.account_data[std::string(name)] = {{"encrypted", {{key_id, encrypted->to_json()}}}};
  }

  json auth_data = {{"public_key", backup_key.public_key()}};
  auto signed_by_master =
      sign_json(auth_data, identity.user_id(), "ed25519:" + identity.master_public(),
                [&identity](std::string_view message) { return identity.sign_with_master(message); });
  // The identity does not hold the device's key, so this signature comes through the caller's
  // callback. For device PHONE the signing key is named "ed25519:PHONE".
  auto signed_by_device =
      sign_json(auth_data, identity.user_id(), "ed25519:" + std::string(device_id), device_sign);
  if (!signed_by_master || !signed_by_device) {
    return fail("key backup: could not sign the backup");
  }
  // Must come after both signing calls: auth_data is copied here, and a later change to it would
  // not reach the result.
  material.backup_version = {{"algorithm", kBackupAlgorithm}, {"auth_data", auth_data}};
  return material;
}

Result<RecoveredSecrets> open_secret_storage(std::string_view recovery_key,
                                             const std::map<std::string, json>& account_data) {
  auto key = decode_recovery_key(recovery_key);
  if (!key) {
    return fail(key.error());
  }
  // The key is looked up with find because the map is const, and its type is tested before get,
  // which would throw on a non-string.
  auto default_key = account_data.find(std::string(kDefaultKeyType));
  if (default_key == account_data.end() || !default_key->second.contains("key") ||
      !default_key->second["key"].is_string()) {
    return fail("secret storage: the account has no default key");
  }
  std::string key_id = default_key->second["key"].get<std::string>();
  auto description = account_data.find(key_description_type(key_id));
  if (description == account_data.end() ||
      description->second.value("algorithm", "") != kSecretStorageAlgorithm) {
    return fail("secret storage: unsupported or missing key description");
  }
  // Tells a well-formed but wrong recovery key apart from damaged secrets, which would otherwise
  // both show up as decryption errors.
  if (!key_matches(*key, description->second)) {
    return fail("secret storage: the recovery key does not match");
  }
  RecoveredSecrets out;
  // Pairs each secret's name with the field it fills. The first one that is missing or
  // undecryptable ends the whole call, so no partial set is returned.
  for (auto [name, target] :
       {std::pair{kMasterSecret, &out.master_seed}, std::pair{kSelfSigningSecret, &out.self_signing_seed},
        std::pair{kUserSigningSecret, &out.user_signing_seed}}) {
    auto secret = decrypt_named_secret(*key, key_id, name, account_data);
    if (!secret) {
      return fail(secret.error());
    }
    *target = std::move(*secret);
  }
  auto backup = decrypt_named_secret(*key, key_id, kBackupSecret, account_data);
  if (!backup) {
    return fail(backup.error());
  }
  auto backup_bytes = base64::decode(*backup);
  // The size test also guards the copy below, which writes into a fixed array of 32 bytes.
  if (!backup_bytes || backup_bytes->size() != 32) {
    return fail("secret storage: the backup key is malformed");
  }
  std::copy(backup_bytes->begin(), backup_bytes->end(), out.backup_key.begin());
  return out;
}

// Looks only at whether the default-key event is present, not at its content, and never returns
// unknown. With no such event the result is disabled even if the device holds secrets.
RecoveryState recovery_state(const std::map<std::string, json>& account_data, bool device_has_secrets) {
  if (!account_data.contains(std::string(kDefaultKeyType))) {
    return RecoveryState::disabled;
  }
  return device_has_secrets ? RecoveryState::enabled : RecoveryState::incomplete;
}

}  // namespace brelk::matrix::crypto
