#pragma once

#include <olm/olm.h>

#include <string>
#include <string_view>

#include "platform/matrix/crypto/olm_account.h"

namespace brelk::matrix::crypto {

struct OlmMessage {
  std::size_t type = 0;  // 0: pre-key message, 1: normal message
  std::string body;
};

// One Olm (double ratchet) session with one other device.
class OlmSessionChannel {
 public:
  static Result<OlmSessionChannel> outbound(const OlmAccountKeys& account,
                                            std::string_view their_identity_key,
                                            std::string_view their_one_time_key);
  // From a pre-key message; the caller removes the used one-time key from the account afterwards.
  static Result<OlmSessionChannel> inbound(OlmAccountKeys& account, std::string_view their_identity_key,
                                           std::string_view pre_key_message);
  static Result<OlmSessionChannel> unpickle(std::span<const std::uint8_t> pickle_key, std::string pickle);
  Result<std::string> pickle(std::span<const std::uint8_t> pickle_key) const;

  const std::string& id() const { return id_; }
  bool matches_inbound(std::string_view their_identity_key, std::string_view pre_key_message) const;
  Result<OlmMessage> encrypt(std::string_view plaintext);
  Result<std::string> decrypt(const OlmMessage& message);

 private:
  Result<void> read_id();
  Error last_error(std::string_view what) const;

  OlmObject<OlmSession, olm_session_size, olm_session, olm_clear_session> object_;
  std::string id_;
};

}  // namespace brelk::matrix::crypto
