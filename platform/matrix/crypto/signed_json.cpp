/*
 * Signs JSON objects and checks their signatures over a canonical text form. Both directions pass
 * the object through signable_part and canonical_json, so any change to the bytes these produce
 * stops existing signatures from verifying.
 */
#include "platform/matrix/crypto/signed_json.h"

#include "platform/matrix/crypto/pk.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

// Works on a copy, so the caller's object keeps both members. Leaving the signatures out lets a
// second signer add one without invalidating the first.
json signable_part(const json& object) {
  json copy = object;
  copy.erase("signatures");
  copy.erase("unsigned");
  return copy;
}

}  // namespace

std::string canonical_json(const json& value) {
  // The strict handler throws on invalid UTF-8, so that case does not come back as a failed
  // Result.
  return value.dump(-1, ' ', false, json::error_handler_t::strict);
}

Result<void> sign_json(json& object, std::string_view user_id, std::string_view key_id,
                       const std::function<Result<std::string>(std::string_view)>& sign) {
  if (!object.is_object()) {
    return fail("sign: not an object");
  }
  auto signature = sign(canonical_json(signable_part(object)));
  if (!signature) {
    return fail(signature.error());
  }
  object["signatures"][std::string(user_id)][std::string(key_id)] = *signature;
  return {};
}

bool verify_json_signature(const json& object, std::string_view user_id, std::string_view key_id,
                           std::string_view public_key) {
  if (!object.is_object()) {
    return false;
  }
  const json* signature = nullptr;
  if (auto sigs = object.find("signatures"); sigs != object.end() && sigs->is_object()) {
    if (auto user = sigs->find(std::string(user_id)); user != sigs->end() && user->is_object()) {
      if (auto key = user->find(std::string(key_id)); key != user->end() && key->is_string()) {
        signature = &*key;
      }
    }
  }
  // A signature missing at any level, or one that is not a string, counts as not verified.
  if (signature == nullptr) {
    return false;
  }
  return ed25519_verify(public_key, canonical_json(signable_part(object)), signature->get<std::string>());
}

}  // namespace brelk::matrix::crypto
