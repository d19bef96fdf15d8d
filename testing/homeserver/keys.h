#pragma once

// What the homeserver double keeps for end-to-end encryption: device and one-time keys, cross-signing
// keys and server-side key backups.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brelk::homeserver {

struct FallbackKey {
  std::string key_id;  // "signed_curve25519:AAAAHQ"
  nlohmann::json key;
  bool used = false;
};

struct DeviceKeyState {
  nlohmann::json device_keys;                      // null until uploaded
  std::map<std::string, nlohmann::json> one_time;  // "algorithm:id" -> key
  std::map<std::string, FallbackKey> fallback;     // algorithm -> key
};

struct UserKeyState {
  std::map<std::string, DeviceKeyState> devices;
  std::optional<nlohmann::json> master_key;
  std::optional<nlohmann::json> self_signing_key;
  std::optional<nlohmann::json> user_signing_key;
  // Stream position of the last change others must learn through device_lists.changed.
  std::uint64_t changed_position = 0;
};

struct KeyBackup {
  std::string version;
  nlohmann::json algorithm;
  nlohmann::json auth_data;
  std::map<std::string, std::map<std::string, nlohmann::json>> sessions;  // room -> session -> data
  std::uint64_t etag = 0;
  bool deleted = false;
};

struct KeyStore {
  std::map<std::string, UserKeyState> users;
  std::map<std::string, std::vector<KeyBackup>> backups;  // user -> versions, oldest first
};

}  // namespace brelk::homeserver
