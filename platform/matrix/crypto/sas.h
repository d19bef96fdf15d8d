#pragma once

#include <olm/sas.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/matrix/crypto/olm_object.h"
#include "platform/matrix/crypto/primitives.h"

namespace brelk::matrix::crypto {

struct SasEmoji {
  std::string_view symbol;
  std::string_view name;
};

// The short authentication string both users compare: seven emoji or three four-digit numbers.
std::array<SasEmoji, 7> sas_emoji(std::span<const std::uint8_t, 6> bytes);
std::array<int, 3> sas_decimals(std::span<const std::uint8_t, 5> bytes);

// One side's ephemeral key agreement for a verification.
class SasKeyAgreement {
 public:
  static Result<SasKeyAgreement> create();

  const std::string& public_key() const { return public_key_; }
  Result<void> set_their_key(std::string_view their_key);
  Result<Bytes> generate_bytes(std::string_view info, std::size_t count);
  // hkdf-hmac-sha256.v2
  Result<std::string> mac(std::string_view input, std::string_view info);

 private:
  Error last_error(std::string_view what) const;
  OlmObject<OlmSAS, olm_sas_size, olm_sas, olm_clear_sas> object_;
  std::string public_key_;
};

}  // namespace brelk::matrix::crypto
