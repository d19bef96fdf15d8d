#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/update/failure.h"

namespace brelk::update {

// A Minisign Ed25519 public key.
struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};

  // The id as minisign prints it: the little-endian 64-bit number in upper-case hex
  // without leading zeros.
  std::string key_id_text() const;
};

// Accepts the public-key file text ("untrusted comment: ..." then the key line), the standard base64
// encoding of that text (the form the settings hold), or the bare key line.
Outcome<PublicKey> parse_public_key(std::string_view text);

struct Signature {
  bool prehashed = true;  // "ED": the file's BLAKE2b-512 hash is signed; "Ed": the file itself (legacy)
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment{};
  std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// Reads the four-line signature file text (.minisig).
Outcome<Signature> parse_signature(std::string_view text);

// Checks the key id, the signature of `data` and the signature of the trusted comment. Every failure is
// of kind `signature`.
Outcome<void> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data);

// The value of a "name:value" field of a trusted comment whose fields are separated by tabs or blanks
// (minisign writes "timestamp:<t>\tfile:<name>"); empty when the field is missing.
std::string trusted_comment_field(std::string_view comment, std::string_view name);

}  // namespace brelk::update
