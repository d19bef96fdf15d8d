#pragma once

#include <olm/olm.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/matrix/crypto/olm_object.h"
#include "platform/matrix/crypto/primitives.h"

namespace brelk::matrix::crypto {

struct IdentityKeys {
  std::string curve25519;
  std::string ed25519;
};

// This device's long-term Olm identity with its one-time and fallback keys.
class OlmAccountKeys {
 public:
  static Result<OlmAccountKeys> create();
  // `pickle_key` encrypts the pickle; it is the store's secret, never written anywhere in the clear.
  static Result<OlmAccountKeys> unpickle(std::span<const std::uint8_t> pickle_key, std::string pickle);
  Result<std::string> pickle(std::span<const std::uint8_t> pickle_key) const;

  const IdentityKeys& identity_keys() const { return identity_; }
  Result<std::string> sign(std::string_view message) const;

  std::size_t max_one_time_keys() const;
  Result<void> generate_one_time_keys(std::size_t count);
  // {"curve25519": {key_id: key}} of the keys not yet published.
  nlohmann::json unpublished_one_time_keys() const;
  Result<void> generate_fallback_key();
  nlohmann::json unpublished_fallback_key() const;
  void mark_keys_as_published();

  OlmAccount* get() const { return object_.get(); }

 private:
  Result<void> read_identity();
  Error last_error(std::string_view what) const;

  OlmObject<OlmAccount, olm_account_size, olm_account, olm_clear_account> object_;
  IdentityKeys identity_;
};

}  // namespace brelk::matrix::crypto
