/*
 * Decides whether keys and decrypted messages really belong to the user and device they claim.
 * Device keys are checked first, and the resulting DeviceKeys then serves as the reference for
 * one-time keys and Olm payloads. All three functions return a value only after their last check
 * has passed.
 */
#include "platform/matrix/crypto/device_keys.h"

#include "base/text/json_read.h"
#include "platform/matrix/crypto/signed_json.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

}  // namespace

Result<DeviceKeys> verify_device_keys(const json& device_keys, std::string_view user_id,
                                      std::string_view device_id) {
  if (json_read::text_at(device_keys, "user_id") != user_id ||
      json_read::text_at(device_keys, "device_id") != device_id) {
    return fail("device keys: user or device id does not match where they are listed");
  }
  // The conditional yields a temporary in both cases; binding it to a const reference keeps it
  // alive to the end of the function.
  const json& keys = device_keys.contains("keys") ? device_keys["keys"] : json::object();
  DeviceKeys out;
  out.user_id = user_id;
  out.device_id = device_id;
  out.curve25519 = json_read::text_at(keys, "curve25519:" + std::string(device_id));
  out.ed25519 = json_read::text_at(keys, "ed25519:" + std::string(device_id));
  if (out.curve25519.empty() || out.ed25519.empty()) {
    return fail("device keys: missing curve25519 or ed25519 key");
  }
  // The verifying key comes from the same object, so this proves possession of the key, not who
  // the owner is; that takes cross-signing.
  if (!verify_json_signature(device_keys, user_id, "ed25519:" + std::string(device_id), out.ed25519)) {
    return fail("device keys: bad self-signature");
  }
  out.raw = device_keys;
  return out;
}

Result<std::string> verify_one_time_key(const json& key, const DeviceKeys& device) {
  std::string curve = json_read::text_at(key, "key");
  if (curve.empty()) {
    return fail("one-time key: not a signed curve25519 key");
  }
  if (!verify_json_signature(key, device.user_id, "ed25519:" + device.device_id, device.ed25519)) {
    return fail("one-time key: bad signature");
  }
  return curve;
}

Result<json> check_olm_payload(std::string_view plaintext, const OlmEnvelope& envelope) {
  json payload = json::parse(plaintext, nullptr, false);
  if (!payload.is_object() || !payload.contains("type") || !payload.contains("content")) {
    return fail("olm payload: malformed");
  }
  if (json_read::text_at(payload, "sender") != envelope.sender) {
    return fail("olm payload: sender does not match the envelope");
  }
  if (json_read::text_at(payload, "recipient") != envelope.own_user_id) {
    return fail("olm payload: not addressed to us");
  }
  if (json_read::text_at(payload.value("recipient_keys", json::object()), "ed25519") !=
      envelope.own_ed25519) {
    return fail("olm payload: addressed to another device");
  }
  // Must come before the comparison below, which dereferences the pointer. The Curve25519 key is
  // not compared here: the caller has to have found sender_device by it.
  if (envelope.sender_device == nullptr) {
    return fail("olm payload: sending device unknown");
  }
  if (envelope.sender_device->user_id != envelope.sender ||
      json_read::text_at(payload.value("keys", json::object()), "ed25519") !=
          envelope.sender_device->ed25519) {
    return fail("olm payload: sender keys do not belong to the sending device");
  }
  return payload;
}

}  // namespace brelk::matrix::crypto
