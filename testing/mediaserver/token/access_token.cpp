/*
 * Signs access grants into JWTs and turns such tokens back into grants. Both directions share the
 * same base64url and HMAC helpers, and the signature covers the encoded text, not the JSON behind
 * it. Verification runs from the outside in: the three-part shape, the signature, the JSON, the
 * algorithm and issuer, the times and at last the grant. The first check that fails ends it with
 * its own error. The caller passes in the current time, so results do not depend on a clock read
 * here.
 */
#include "testing/mediaserver/token/access_token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace brelk::mediaserver {
namespace {

// Applied to both ends: a token with "exp" 1000 passes up to second 1010, and one with "nbf" 1000
// passes from second 990.
constexpr std::chrono::seconds kLeeway{10};

std::string base64url(std::string_view bytes) {
  // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock writes:
  // 4 bytes need 8 + 1. The returned count leaves the NUL out, so the resize drops it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '=') {
    out.pop_back();
  }
  for (char& c : out) {
    c = c == '+' ? '-' : c == '/' ? '_' : c;
  }
  return out;
}

std::optional<std::string> from_base64url(std::string_view text) {
  std::string in(text);
  for (char& c : in) {
    if (c == '-') {
      c = '+';
    } else if (c == '_') {
      c = '/';
    } else if (c == '+' || c == '/' || c == '=') {
      // The standard alphabet's own characters and padding are refused, since JWTs use the
      // unpadded URL form.
      return std::nullopt;
    }
  }
  // One leftover character holds 6 bits, too few for a byte, so no encoder produces this length.
  if (in.size() % 4 == 1) {
    return std::nullopt;
  }
  // The outer remainder turns 4 into 0 for lengths that are already whole: 6 characters get 2
  // pads, 8 get none.
  const std::size_t pad = (4 - in.size() % 4) % 4;
  in.append(pad, '=');
  std::string out(in.size() / 4 * 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  if (n < 0) {
    return std::nullopt;
  }
  // EVP_DecodeBlock counts the padding as decoded zero bytes: 6 characters and 2 pads give 6, of
  // which 4 are real.
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &len);
  // The raw MAC bytes, not hex; they may include zeros, hence the explicit length.
  return std::string(reinterpret_cast<char*>(mac), len);
}

std::int64_t seconds_since_epoch(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

std::string mint_access_token(std::string_view api_key, std::string_view api_secret, const AccessGrant& grant,
                              std::chrono::system_clock::time_point now, std::chrono::seconds valid_for) {
  const nlohmann::json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  nlohmann::json claims = {
      {"iss", api_key},
      {"sub", grant.identity},
      {"nbf", seconds_since_epoch(now)},
      {"exp", seconds_since_epoch(now + valid_for)},
      {"video",
       {{"room", grant.room},
        {"roomJoin", grant.room_join},
        {"canPublish", grant.can_publish},
        {"canSubscribe", grant.can_subscribe},
        {"canPublishData", grant.can_publish_data},
        {"canUpdateOwnMetadata", grant.can_update_own_metadata}}},
  };
  // Empty optional texts are left out of the token; verification reads a missing name or metadata
  // as empty again.
  if (!grant.name.empty()) {
    claims["name"] = grant.name;
  }
  if (!grant.metadata.empty()) {
    claims["metadata"] = grant.metadata;
  }
  if (!grant.attributes.empty()) {
    claims["attributes"] = grant.attributes;
  }
  const std::string signing_input = base64url(header.dump()) + "." + base64url(claims.dump());
  return signing_input + "." + base64url(hmac_sha256(api_secret, signing_input));
}

Result<AccessGrant> verify_access_token(std::string_view token, std::string_view api_key,
                                        std::string_view api_secret,
                                        std::chrono::system_clock::time_point now) {
  const auto first_dot = token.find('.');
  // The missing first dot is passed on as npos, because npos + 1 wraps to 0 and would start the
  // search over.
  const auto second_dot = first_dot == std::string_view::npos ? first_dot : token.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos || token.find('.', second_dot + 1) != std::string_view::npos) {
    return fail("token: not a JWT");
  }
  const std::string_view signing_input = token.substr(0, second_dot);
  const auto signature = from_base64url(token.substr(second_dot + 1));
  const std::string expected = hmac_sha256(api_secret, signing_input);
  // The sizes must match first, as CRYPTO_memcmp reads expected.size() bytes from both sides.
  if (!signature || signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return fail("token: bad signature");
  }
  const auto header_text = from_base64url(token.substr(0, first_dot));
  const auto claims_text = from_base64url(token.substr(first_dot + 1, second_dot - first_dot - 1));
  if (!header_text || !claims_text) {
    return fail("token: bad encoding");
  }
  // With exceptions turned off, a parse error gives a discarded value, which is not an object and
  // so fails the next check.
  const auto header = nlohmann::json::parse(*header_text, nullptr, false);
  const auto claims = nlohmann::json::parse(*claims_text, nullptr, false);
  if (!header.is_object() || !claims.is_object()) {
    return fail("token: bad JSON");
  }
  // The signature above was computed as HMAC-SHA256 whatever the header says; a header naming
  // another algorithm is still refused.
  if (header.value("alg", "") != "HS256") {
    return fail("token: unsupported algorithm");
  }
  if (claims.value("iss", "") != api_key) {
    return fail("token: unknown API key");
  }
  const auto t = seconds_since_epoch(now);
  const auto leeway = kLeeway.count();
  // "exp" is required while "nbf" may be absent. contains() has to come first, because operator[]
  // on a const JSON object must not be given a missing key.
  if (!claims.contains("exp") || !claims["exp"].is_number_integer() ||
      claims["exp"].get<std::int64_t>() + leeway < t) {
    return fail("token: expired");
  }
  if (claims.contains("nbf") &&
      (!claims["nbf"].is_number_integer() || claims["nbf"].get<std::int64_t>() > t + leeway)) {
    return fail("token: not valid yet");
  }
  // A token without "video" gets an empty object here and is refused at the end, since "roomJoin"
  // then reads as false.
  const auto video = claims.value("video", nlohmann::json::object());
  AccessGrant grant;
  grant.identity = claims.value("sub", "");
  grant.name = claims.value("name", "");
  grant.metadata = claims.value("metadata", "");
  if (const auto attributes = claims.find("attributes"); attributes != claims.end()) {
    if (!attributes->is_object()) {
      return fail("token: attributes are not an object");
    }
    for (const auto& [key, value] : attributes->items()) {
      if (!value.is_string()) {
        return fail("token: attribute " + key + " is not a text");
      }
      grant.attributes[key] = value.get<std::string>();
    }
  }
  if (!video.is_object()) {
    return fail("token: no grant");
  }
  grant.room = video.value("room", "");
  grant.room_join = video.value("roomJoin", false);
  // Publishing, subscribing and sending data are allowed when the token does not mention them;
  // joining and changing its own metadata must be granted explicitly.
  grant.can_publish = video.value("canPublish", true);
  grant.can_subscribe = video.value("canSubscribe", true);
  grant.can_publish_data = video.value("canPublishData", true);
  grant.can_update_own_metadata = video.value("canUpdateOwnMetadata", false);
  // Minting does not check these, so a grant with an empty room or identity can be signed but is
  // refused here.
  if (!grant.room_join || grant.room.empty() || grant.identity.empty()) {
    return fail("token: no permission to join a room");
  }
  return grant;
}

}  // namespace brelk::mediaserver
