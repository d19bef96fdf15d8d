#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::matrix::crypto {

inline constexpr std::string_view kOlmAlgorithm = "m.olm.v1.curve25519-aes-sha2";
inline constexpr std::string_view kMegolmAlgorithm = "m.megolm.v1.aes-sha2";

struct DeviceKeys {
  std::string user_id;
  std::string device_id;
  std::string curve25519;
  std::string ed25519;
  nlohmann::json raw;  // as served, for cross-signing checks
};

// Reads a device's keys from a key query answer, refusing them unless they name the user and device
// they are listed under and carry a valid self-signature by their own Ed25519 key.
Result<DeviceKeys> verify_device_keys(const nlohmann::json& device_keys, std::string_view user_id,
                                      std::string_view device_id);

// Reads the Curve25519 key of a claimed "signed_curve25519" one-time key after checking that the
// device's Ed25519 key signed it.
Result<std::string> verify_one_time_key(const nlohmann::json& key, const DeviceKeys& device);

// Checks the inner payload of a decrypted to-device Olm message against its envelope and our identity:
// sender and recipient user, our Ed25519 key, and that the sender's claimed Ed25519 key belongs to the
// device that owns the Curve25519 key the message came from.
struct OlmEnvelope {
  std::string sender;               // user id on the to-device event
  const DeviceKeys* sender_device;  // device found by the envelope's sender_key, nullptr if unknown
  std::string own_user_id;
  std::string own_ed25519;
};
Result<nlohmann::json> check_olm_payload(std::string_view plaintext, const OlmEnvelope& envelope);

}  // namespace brelk::matrix::crypto
