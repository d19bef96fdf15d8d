#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/matrix/crypto/primitives.h"

namespace brelk::matrix::crypto {

// The key material of one encrypted attachment (the `file` object of an encrypted media message).
struct EncryptedFile {
  std::string url;  // mxc:// of the uploaded ciphertext; empty until uploaded
  Key32 key{};
  Iv16 iv{};
  std::string sha256;  // unpadded base64 of the ciphertext's SHA-256

  nlohmann::json to_json() const;
  static Result<EncryptedFile> from_json(const nlohmann::json& file);
};

struct EncryptedAttachment {
  EncryptedFile file;
  Bytes ciphertext;
};

// Encrypts with a fresh key and IV (the low 64 bits of the IV start at zero so the counter never wraps).
Result<EncryptedAttachment> encrypt_attachment(std::span<const std::uint8_t> plaintext);
// Refuses the data when its hash does not match before decrypting anything.
Result<Bytes> decrypt_attachment(const EncryptedFile& file, std::span<const std::uint8_t> ciphertext);

}  // namespace brelk::matrix::crypto
