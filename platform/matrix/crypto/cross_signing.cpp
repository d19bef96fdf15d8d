/*
 * Builds, stores and checks the chain of signatures that runs from a user's master key to devices
 * and to other users. An identity comes from fresh keys or from three saved seeds, and then
 * produces signed JSON for upload. The two free checkers at the end take such JSON back apart:
 * they first read the public keys through cross_signing_public_key, then verify the links from the
 * master downwards. Signer and checker must agree on the user id and on the "ed25519:<public key>"
 * key id under which a signature is filed.
 */
#include "platform/matrix/crypto/cross_signing.h"

#include <algorithm>

#include "base/text/base64.h"
#include "platform/matrix/crypto/signed_json.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

// The length is tested before the copy, since std::copy does not look at the size of the
// destination. A 32-byte seed is 43 characters of unpadded base64, the form the *_seed() methods
// return.
Result<PkSigning> from_seed_text(std::string_view seed) {
  auto bytes = base64::decode(seed);
  if (!bytes || bytes->size() != 32) {
    return fail("cross-signing: bad key seed");
  }
  Key32 key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return PkSigning::from_seed(key);
}

}  // namespace

CrossSigningIdentity::CrossSigningIdentity(std::string user_id, PkSigning master, PkSigning self_signing,
                                           PkSigning user_signing)
    : user_id_(std::move(user_id)),
      master_(std::move(master)),
      self_signing_(std::move(self_signing)),
      user_signing_(std::move(user_signing)) {}

Result<CrossSigningIdentity> CrossSigningIdentity::generate(std::string user_id) {
  auto master = PkSigning::generate();
  auto self_signing = PkSigning::generate();
  auto user_signing = PkSigning::generate();
  if (!master || !self_signing || !user_signing) {
    return fail("cross-signing: could not create keys");
  }
  return CrossSigningIdentity(std::move(user_id), std::move(*master), std::move(*self_signing),
                              std::move(*user_signing));
}

// All three seeds must decode; one bad seed fails the whole identity, and the error does not tell
// which it was. The seeds must come in this order, as a swapped pair would still decode but give
// keys in the wrong roles.
Result<CrossSigningIdentity> CrossSigningIdentity::from_seeds(std::string user_id, std::string_view master,
                                                              std::string_view self_signing,
                                                              std::string_view user_signing) {
  auto m = from_seed_text(master);
  auto s = from_seed_text(self_signing);
  auto u = from_seed_text(user_signing);
  if (!m || !s || !u) {
    return fail("cross-signing: bad key seed");
  }
  return CrossSigningIdentity(std::move(user_id), std::move(*m), std::move(*s), std::move(*u));
}

std::string CrossSigningIdentity::master_seed() const {
  return base64::encode_unpadded(master_.seed());
}
std::string CrossSigningIdentity::self_signing_seed() const {
  return base64::encode_unpadded(self_signing_.seed());
}
std::string CrossSigningIdentity::user_signing_seed() const {
  return base64::encode_unpadded(user_signing_.seed());
}

// The public key serves as its own key id, so a key "abc" gives {"ed25519:abc": "abc"}, the form
// cross_signing_public_key insists on.
Result<json> CrossSigningIdentity::key_object(PkSigning& key, std::string_view usage) {
  json object = {{"user_id", user_id_},
                 {"usage", {usage}},
                 {"keys", {{"ed25519:" + key.public_key(), key.public_key()}}}};
  // The comparison is by address, so callers must pass the member itself; a copy of the master key
  // would be taken for a subordinate key and get signed. The master object leaves here without a
  // signature, being the root of the chain.
  if (&key != &master_) {
    auto signed_ok = sign_json(object, user_id_, "ed25519:" + master_.public_key(),
                               [this](std::string_view message) { return master_.sign(message); });
    if (!signed_ok) {
      return fail(signed_ok.error());
    }
  }
  return object;
}

Result<json> CrossSigningIdentity::upload_body() {
  auto master = key_object(master_, "master");
  auto self_signing = key_object(self_signing_, "self_signing");
  auto user_signing = key_object(user_signing_, "user_signing");
  if (!master || !self_signing || !user_signing) {
    return fail("cross-signing: could not sign keys");
  }
  return json{
      {"master_key", *master}, {"self_signing_key", *self_signing}, {"user_signing_key", *user_signing}};
}

// The parameter is a copy, so the caller's JSON stays unsigned. The owner is compared before
// signing: an identity for "@alice:hs" refuses a device that names "@bob:hs".
Result<json> CrossSigningIdentity::sign_own_device(json device_keys) {
  if (device_keys.value("user_id", "") != user_id_) {
    return fail("cross-signing: device belongs to another user");
  }
  auto ok = sign_json(device_keys, user_id_, "ed25519:" + self_signing_.public_key(),
                      [this](std::string_view message) { return self_signing_.sign(message); });
  if (!ok) {
    return fail(ok.error());
  }
  return device_keys;
}

Result<json> CrossSigningIdentity::sign_user(json their_master_key) {
  // The signature goes under our own user id, not the other user's, which is why
  // user_is_cross_signed verifies it with own_user_id.
  auto ok = sign_json(their_master_key, user_id_, "ed25519:" + user_signing_.public_key(),
                      [this](std::string_view message) { return user_signing_.sign(message); });
  if (!ok) {
    return fail(ok.error());
  }
  return their_master_key;
}

Result<std::string> cross_signing_public_key(const json& key_object, std::string_view user_id,
                                             std::string_view usage) {
  // is_object() has to come first because value() throws on other JSON types.
  if (!key_object.is_object() || key_object.value("user_id", "") != user_id) {
    return fail("cross-signing key: wrong owner");
  }
  auto usages = key_object.value("usage", json::array());
  // The expected usage may stand anywhere in the list, next to others.
  if (!usages.is_array() || std::find(usages.begin(), usages.end(), usage) == usages.end()) {
    return fail("cross-signing key: wrong usage");
  }
  auto keys = key_object.value("keys", json::object());
  if (!keys.is_object() || keys.size() != 1 || !keys.begin().value().is_string()) {
    return fail("cross-signing key: expected exactly one key");
  }
  std::string public_key = keys.begin().value().get<std::string>();
  // Binds the id to the key, since callers rebuild the id from the returned text: {"ed25519:abc":
  // "xyz"} is refused.
  if (keys.begin().key() != "ed25519:" + public_key) {
    return fail("cross-signing key: key id does not match the key");
  }
  return public_key;
}

bool device_is_cross_signed(const json& device_keys, const json& master_key, const json& self_signing_key,
                            std::string_view user_id) {
  auto master = cross_signing_public_key(master_key, user_id, "master");
  auto self_signing = cross_signing_public_key(self_signing_key, user_id, "self_signing");
  if (!master || !self_signing) {
    return false;
  }
  // Both links must hold: master over self-signing key, then self-signing key over device. The
  // master key is taken as given, so the answer is only as good as the caller's reason to believe
  // in that master key.
  return verify_json_signature(self_signing_key, user_id, "ed25519:" + *master, *master) &&
         verify_json_signature(device_keys, user_id, "ed25519:" + *self_signing, *self_signing);
}

bool user_is_cross_signed(const json& their_master_key, std::string_view their_user_id,
                          const json& own_master_key, const json& own_user_signing_key,
                          std::string_view own_user_id) {
  auto master = cross_signing_public_key(own_master_key, own_user_id, "master");
  auto user_signing = cross_signing_public_key(own_user_signing_key, own_user_id, "user_signing");
  // The other user's key is read just to check its owner, usage and shape; the extracted value is
  // not needed, because the signature below covers the whole object.
  if (!master || !user_signing || !cross_signing_public_key(their_master_key, their_user_id, "master")) {
    return false;
  }
  return verify_json_signature(own_user_signing_key, own_user_id, "ed25519:" + *master, *master) &&
         verify_json_signature(their_master_key, own_user_id, "ed25519:" + *user_signing, *user_signing);
}

}  // namespace brelk::matrix::crypto
